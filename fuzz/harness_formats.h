// The layout of each fuzz harness's input, shared by the harnesses that
// read it and by the seed generator that writes the seed corpus. Every
// field is read with InputReader (fuzz_input.h); an input that ends early
// reads as zeros, so every byte string is a valid input.
//
// recfile: [u8 flags][u16 n][n bytes: the record file image]
//          then operations, each [u8 code] and its operands (RecfileOp).
// tools:   [u8 flags][u16 n][n bytes: the keyword file image]
//          then tool runs, each [u8 tool][u8 argument count]
//          and that many arguments, each [u16 n][n bytes].
// scanner: [u8 flags][u8 fault][u8 n] then files, each [u8 n][n bytes: path]
//          [u16 n][n bytes].
#pragma once

#include <cstddef>
#include <cstdint>

namespace talm::fuzz {

// Every input longer than this is passed over, so that no input can make a
// harness work for long.
inline constexpr size_t kMaxInputSize = 64 * 1024;

// flags bit 0: the file image is written to disk; without it the file is
// missing.
inline constexpr uint8_t kFilePresent = 1;

// --- recfile ----------------------------------------------------------------

// recfile flags bit 1: after a program that armed no fault, the power fails
// before the files are closed (flags >> 2 chooses which unflushed writes are
// lost); a file of one index must still be sound.
inline constexpr uint8_t kPowerLossAtEnd = 2;

// The record file the operations work on, and a second one that kCreate
// makes; both by the names rf_open and rf_create take.
inline constexpr const char* kRecordFileName = "FUZZ";
inline constexpr const char* kRecordFileOnDisk = "FUZZ.fil";
inline constexpr const char* kCreatedFileName = "NEW";

inline constexpr int kMaxOperations = 256;
inline constexpr int kMaxOpenHandles = 4;

// Operands: h is a handle selector byte (below 0x80: one of the open
// handles, else the raw number h - 0x81, so that invalid handles are tried
// too); b selects a buffer size from kBufferSizes; a key is [u8 n][n bytes];
// data is [u8 n][n bytes], n passed as the length.
enum class RecfileOp : uint8_t {
  kOpen,      // [u8 a]: writable = a & 1, index = (a >> 1) % 12 - 1; the file is
              // FUZZ, or NEW with a & 0x80
  kClose,     // h
  kFind,      // h b [u8 parts] parts % 3 keys
  kFindFrom,  // h b [u8 parts] parts % 3 keys
  kNext,      // h b
  kNextItem,  // h b
  kAdd,       // h data
  kAddItem,   // h data
  kRewrite,   // h data
  kDelete,    // h
  kCreate,    // [u8 chains][u8 index count][u8 n] n signed bytes as the list
  kCheck,     // h: the trie checker
  kFault,     // [u8 kind][u8 n]: arms a fault of the platform layer (FaultKind) for
              // the (n % 16 + 1)-th call from now; after any fault the file need not
              // stay sound
  kCount,
};

enum class FaultKind : uint8_t {
  kFailRead,   // that read fails
  kFailWrite,  // that write fails
  kCrash,      // that write and every later one is dropped, reported as done
  kFailSync,   // that flush fails
  kPowerLoss,  // now: every file loses its unflushed writes (n picks which)
  kCount,
};

inline constexpr int kBufferSizes[] = {0, 1, 5, 6, 16, 64, 32767 - 15};
inline constexpr int kBufferSizeCount = sizeof(kBufferSizes) / sizeof(kBufferSizes[0]);

// --- tools ------------------------------------------------------------------

inline constexpr int kMaxToolRuns = 8;
inline constexpr int kMaxArguments = 12;
inline constexpr size_t kMaxArgumentLength = 4096;

enum class ToolKind : uint8_t { kAdd, kDelete, kList, kCount };

// The tools' flags byte also chooses a fault: (flags >> 1) % kToolFaultChoices
// is 0 for none, else 1 + a FaultKind, armed for the ((flags >> 4) + 1)-th
// call from the start of the first run; a power loss comes after the first.
inline constexpr int kToolFaultChoices = 1 + static_cast<int>(FaultKind::kCount);

// The keyword file's name on disk.
inline constexpr const char* kKeywordFileOnDisk = "TALMERON.fil";

// --- scanner ----------------------------------------------------------------

inline constexpr int kMaxFiles = 24;

// The scanner's first byte: how many runs follow one another on the same
// files, and the options they run with (those of TALMERON's command line
// but -C); with kMaxLines the table holds at most flags >> 5 lines.
inline constexpr uint8_t kSecondRun = 0x01;
inline constexpr uint8_t kDryRun = 0x02;
inline constexpr uint8_t kQuiet = 0x04;
inline constexpr uint8_t kVerbose = 0x08;
inline constexpr uint8_t kSkipEmpty = 0x10;
inline constexpr uint8_t kMaxLines = 0x20;

// The scanner's fault byte: 0 for none, else 1 + a FaultKind. A failed read,
// write or flush, or a crash, is armed for the (n % 64 + 1)-th call from the
// start of the first run; a power loss comes between two runs.
inline constexpr int kScannerFaultChoices = 1 + static_cast<int>(FaultKind::kCount);

}  // namespace talm::fuzz
