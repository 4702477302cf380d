// The process's working folder: where the programs find the keyword file,
// INIT.SRV and every relative path that INIT.SRV gives.
#pragma once

#include <string>

namespace talm {

// Makes path (a DOS path, resolved as Env resolves one) the working folder.
// Returns false when it is no folder or cannot be entered.
bool change_working_folder(const std::string& path);

}  // namespace talm
