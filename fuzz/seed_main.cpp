// fuzz_seeds: writes the seed corpus of the three fuzz harnesses into a
// folder (OUT/recfile, OUT/tools, OUT/scanner). The keyword files, the
// bulletin directory and the programs' own files in the seeds are made by
// the system's own code (the record file library, the add tool, the
// directory record encoder), in a scratch folder, so the seeds follow the
// formats as the code writes them. Run at build time.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/harness_formats.h"
#include "fuzz/sandbox.h"
#include "recfile/recfile.h"
#include "scanner/dir_record.h"
#include "tools/add_tool.h"

namespace talm::fuzz {
namespace {

namespace fs = std::filesystem;

// Runs @TALMPUT in the current Env for callsign with words.
void add_words(const std::string& callsign, std::initializer_list<std::string> words) {
  // The first five entries are fixed, so the words start at argv[5].
  std::vector<std::string> args = {"@TALMPUT", callsign, "A", "B", "C"};
  args.insert(args.end(), words);
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete before this loop and must
  // not change or go away until the tool has returned.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null follows the convention for argv and is not counted in the argc passed below,
  // which is args.size().
  argv.push_back(nullptr);
  std::string out;
  run_add_tool(static_cast<int>(args.size()), argv.data(), out);
}

// Adds the last-scanned marker with item to the keyword file.
void add_marker(const std::string& item) {
  // Opens the existing file writable on index 0, by its name without .fil. The add tool must have
  // made the file before this runs.
  const int h = rf_open("TALMERON", 1, 0);
  rf_add(h, "111111", 6);
  // The item belongs to the record added just above, so the two calls must stay in this order.
  rf_add_item(h, item.data(), static_cast<int>(item.size()));
  rf_close(h);
}

// A keyword file with three users and the marker, as the add tool and the
// scanner leave it, made in the (empty) folder of the current Env.
std::string keyword_file_with_users(ScratchFolder& folder, const std::string& marker) {
  // Clearing first makes the result depend on the calls below alone, whatever the caller left in
  // the folder. The words go in before the marker because the first add_words has to bring the
  // file into being. The folder must be the one the current Env maps to, since the tool writes
  // through the Env and read goes to the folder directly.
  folder.clear();
  add_words("Q1ABC", {"sat,orbit", "radio"});
  add_words("Q2XYZ", {"packet"});
  add_words("Q3DEF", {"contest", "dx,qsl"});
  add_marker(marker);
  return folder.read(kKeywordFileOnDisk);
}

// The operations of a recfile program, in the harness's encoding.
class Ops {
 public:
  // Packs the operand byte the harness takes apart again. The index is stored plus one so that -1
  // fits: open(true, 0) gives 1 | 2 = 3, read back as writable and 3 >> 1 = 1, less 1 = index 0.
  // open(true, 1, true) gives 0x85, which is index 1 of NEW. The harness takes the index part
  // modulo 12, so index must lie between -1 and 10.
  Ops& open(bool writable, int index, bool created = false) {
    return op(RecfileOp::kOpen).u8((writable ? 1 : 0) | ((index + 1) << 1) | (created ? 0x80 : 0));
  }
  // The 0 here and in the operations below is the handle selector: it picks the handle that has
  // been open longest. A program that wants to work on another file must therefore close the first
  // one, or have failed to open it. With no handle open, 0 stands for the invalid handle 0 - 0x81
  // = -129.
  Ops& close() { return op(RecfileOp::kClose).u8(0); }
  // The 1 after the buffer selector is the number of key parts, so exactly one key must follow. An
  // empty key is still passed as a key, not as a missing one.
  Ops& find(int buffer, const std::string& key) {
    return op(RecfileOp::kFind).u8(0).u8(buffer).u8(1).key(key);
  }
  Ops& find_from(int buffer, const std::string& key) {
    return op(RecfileOp::kFindFrom).u8(0).u8(buffer).u8(1).key(key);
  }
  Ops& next(int buffer) { return op(RecfileOp::kNext).u8(0).u8(buffer); }
  Ops& next_item(int buffer) { return op(RecfileOp::kNextItem).u8(0).u8(buffer); }
  Ops& add(const std::string& data) { return op(RecfileOp::kAdd).u8(0).data(data); }
  Ops& add_item(const std::string& data) { return op(RecfileOp::kAddItem).u8(0).data(data); }
  Ops& rewrite(const std::string& data) { return op(RecfileOp::kRewrite).u8(0).data(data); }
  // Carries no data, because the harness supplies the record image for the delete itself.
  Ops& erase() { return op(RecfileOp::kDelete).u8(0); }
  Ops& check() { return op(RecfileOp::kCheck).u8(0); }
  // Q1ABC with SAT and ORBIT, and Q2XYZ with RADIO.
  Ops& two_users() {
    // The explicit length 6 keeps the NUL that pads the callsign to six bytes; a string made from
    // the bare literal would stop after five. The items go to the record added last, so each
    // user's words must follow that user.
    return add(std::string("Q1ABC\0", 6))
        .add_item("SAT")
        .add_item("ORBIT")
        .add(std::string("Q2XYZ\0", 6))
        .add_item("RADIO");
  }
  // The harness arms the fault for call n % 16 + 1, so n counts the calls that still succeed: 0
  // fails the very next one, and a crash with 2 lets two more writes through. For a power loss,
  // which happens at once, 7 is passed on as the choice 8.
  Ops& fault(FaultKind kind, int n) {
    return op(RecfileOp::kFault).u8(static_cast<unsigned>(kind)).u8(static_cast<unsigned>(n));
  }
  // Makes the file NEW, whatever file is open. The harness takes the list length modulo 64, so a
  // list must stay below 64 entries, or the rest of it would be read as operations.
  Ops& create(bool chains, int count, std::initializer_list<int> list) {
    op(RecfileOp::kCreate).u8(chains ? 1 : 0).u8(static_cast<unsigned>(count)).u8(list.size());
    // Negative entries survive the trip: -1 is written as the byte 0xFF, which the harness reads
    // back as a signed byte.
    for (int w : list) u8(static_cast<unsigned>(w));
    return *this;
  }
  const std::string& str() const { return w_.str(); }

 private:
  // The harness takes the code modulo kCount, which leaves the listed operations unchanged.
  Ops& op(RecfileOp code) { return u8(static_cast<unsigned>(code)); }
  Ops& u8(unsigned v) {
    w_.u8(v);
    return *this;
  }
  // The harness reads the length modulo 17 and takes 0xFF as a missing key, so a key may have at
  // most 16 bytes. With 17 it would read an empty key and run the key's own bytes as operations.
  Ops& key(const std::string& k) {
    w_.blob8(k);
    return *this;
  }
  // One byte holds the length, so d may have at most 255 bytes.
  Ops& data(const std::string& d) {
    w_.blob8(d);
    return *this;
  }
  InputWriter w_;
};

// Buffer selectors (indexes into kBufferSizes).
constexpr int kRecord = 3;  // 6 bytes
constexpr int kItem = 4;    // 16 bytes
// Selector 6 gives 32767 - 15 = 32752 bytes. Selectors must stay below kBufferSizeCount, since the
// harness wraps larger ones round.
constexpr int kLarge = 6;   // the longest element

// Builds the header that recfile and tools inputs share, then appends rest without a length, as it
// runs to the end of the input. The image is written even when present is false, because the
// reader consumes it either way. more_flags must leave bit 0 to present. For the power loss seed,
// kPowerLossAtEnd | (3 << 2) is 14, with the image present 15, and the harness gets its choice
// back as 15 >> 2 = 3. The whole input must not exceed kMaxInputSize, or the harness passes it
// over.
std::string file_input(bool present, const std::string& image, const std::string& rest,
                       unsigned more_flags = 0) {
  InputWriter w;
  w.u8((present ? kFilePresent : 0) | more_flags).blob16(image);
  return w.str() + rest;
}

// The tools' flags for a fault of kind at the at-th call.
unsigned tool_fault(FaultKind kind, unsigned at) {
  return ((1 + static_cast<unsigned>(kind)) << 1) | ((at - 1) << 4);
}

class Seeds {
 public:
  explicit Seeds(const fs::path& out) : out_(out) {}

  // Writes with the standard library and not through the current Env, so the output folder may lie
  // outside the scratch folder even while a Sandbox is alive.
  void write(const std::string& harness, const std::string& name, const std::string& bytes) {
    fs::create_directories(out_ / harness);
    std::ofstream f(out_ / harness / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", harness.c_str(), name.c_str());
      // The failure is remembered and the run goes on, so that one run can name several seeds that
      // could not be written; main turns the flag into the exit status.
      ok_ = false;
    }
  }
  bool ok() const { return ok_; }

 private:
  fs::path out_;
  bool ok_ = true;
};

// Needs a living Sandbox over folder: the rf_ calls reach the folder through the current Env, and
// the finished image is then read back from it. The operations are only encoded here; they run
// when the harness reads the seed.
void recfile_seeds(Seeds& seeds, ScratchFolder& folder) {
  // A new keyword file as the tools create it.
  folder.clear();
  rf_create(kRecordFileName, 1, 1, {2, 6, 0, -1});
  const std::string fresh = folder.read(kRecordFileOnDisk);
  // Both rewrites store a longer item than either of SAT and ORBIT, so the items have to grow. The
  // longest, ORBITS-AND-MORE, has 15 bytes and still fits the 16 of kItem.
  seeds.write("recfile", "fresh-keyword-file",
              file_input(true, fresh,
                         Ops()
                             .open(true, 0)
                             .two_users()
                             .find(kRecord, "Q1ABC")
                             .next_item(kItem)
                             .rewrite("SATNET")
                             .next_item(kItem)
                             .rewrite("ORBITS-AND-MORE")
                             .next_item(kItem)
                             .find_from(kRecord, "")
                             .next(kRecord)
                             .next(kRecord)
                             .next(kRecord)
                             .find(kRecord, "Q2XYZ")
                             .next_item(kItem)
                             .erase()
                             .next_item(kItem)
                             .find(kRecord, "Q2XYZ")
                             .erase()
                             .check()
                             .close()
                             .str()));

  // The same file with writes, reads and flushes failing, then a crash and a
  // power loss.
  seeds.write("recfile", "faults",
              file_input(true, fresh,
                         Ops()
                             .open(true, 0)
                             .add(std::string("Q1ABC\0", 6))
                             .fault(FaultKind::kFailWrite, 0)
                             .add_item("SAT")
                             .add_item("ORBIT")
                             .fault(FaultKind::kFailSync, 0)
                             .add(std::string("Q2XYZ\0", 6))
                             .fault(FaultKind::kFailRead, 1)
                             .find(kRecord, "Q1ABC")
                             .next_item(kItem)
                             .fault(FaultKind::kCrash, 2)
                             .add(std::string("Q3DEF\0", 6))
                             .add_item("RADIO")
                             .fault(FaultKind::kPowerLoss, 7)
                             .find_from(kRecord, "")
                             .next(kRecord)
                             .next_item(kItem)
                             .check()
                             .close()
                             .open(false, 0)
                             .check()
                             .str()));

  // Users and keywords added, one deleted, then the power fails before the
  // file is closed.
  seeds.write("recfile", "power-loss-before-close",
              file_input(true, fresh,
                         Ops()
                             .open(true, 0)
                             .two_users()
                             .find(kRecord, "Q1ABC")
                             .next_item(kItem)
                             .erase()
                             .add(std::string("Q0AAA\0", 6))
                             .str(),
                         kPowerLossAtEnd | (3 << 2)));

  // A keyword file with users and the marker.
  const std::string users = keyword_file_with_users(folder, "     7");
  // The first half works on a read-only handle, and the add of Q4GHI is tried on it on purpose.
  // The close before the second open matters, as selector 0 would otherwise keep picking the
  // read-only handle. The rewrite to Q1ABD changes the key itself, so the next find looks under
  // the new one, and next_item(1) offers a buffer of a single byte.
  seeds.write("recfile", "keyword-file-with-users",
              file_input(true, users,
                         Ops()
                             .open(false, 0)
                             .find(kRecord, "111111")
                             .next_item(kItem)
                             .find_from(kRecord, "111111")
                             .next(kRecord)
                             .next_item(kItem)
                             .next_item(kItem)
                             .next(kRecord)
                             .next_item(kLarge)
                             .next(kRecord)
                             .next(kRecord)
                             .add(std::string("Q4GHI\0", 6))
                             .close()
                             .open(true, 0)
                             .find(kRecord, "Q3DEF")
                             .next_item(kItem)
                             .add_item("NEW")
                             .next_item(kItem)
                             .erase()
                             .find(kRecord, "Q1ABC")
                             .rewrite("Q1ABD")
                             .find(kRecord, "Q1ABD")
                             .next_item(1)
                             .check()
                             .close()
                             .str()));

  // No file: the program creates one with three indexes of other alphabets.
  seeds.write("recfile", "created-three-indexes",
              file_input(false, "",
                         Ops()
                             .open(true, 0)
                             .create(true, 3, {0, 3, 0, -1, 1, 2, 3, -1, 3, 4, 1, 1, 0, -1})
                             .open(true, 1, true)
                             .add("ABC12XYZ")
                             .add("ABD34XYZ")
                             .add("ABC12XYW")
                             .add_item("ITEM")
                             .find_from(kLarge, "")
                             .next(kLarge)
                             .next(kLarge)
                             .rewrite("ZZZ99QQQ")
                             .find_from(kLarge, "")
                             .next(kLarge)
                             .erase()
                             .check()
                             .close()
                             .str()));

  // A file without item chains.
  folder.clear();
  rf_create(kRecordFileName, 0, 1, {3, 4, 0, -1});
  const std::string plain = folder.read(kRecordFileOnDisk);
  // The item operations are tried although the file has no chains. The rewrite changes the key and
  // also grows the record from 9 to 28 bytes. Whole records are read with kLarge because the 6
  // bytes of kRecord would not hold them.
  seeds.write("recfile", "no-chains",
              file_input(true, plain,
                         Ops()
                             .open(true, 0)
                             .add("key1 data")
                             .add("key2 more data")
                             .add_item("none")
                             .find(kLarge, "key1")
                             .rewrite("key3 longer data than before")
                             .next_item(kItem)
                             .find_from(kLarge, "")
                             .next(kLarge)
                             .next(kLarge)
                             .erase()
                             .check()
                             .close()
                             .str()));
}

// One tool run in the harness's encoding.
std::string tool_run(ToolKind tool, std::initializer_list<std::string> args) {
  // The arguments start at the callsign; unlike in add_words, no program name is in front. The
  // count is written before the arguments, so an empty list is a valid run. Runs can be joined
  // with + because each one carries its own lengths.
  InputWriter w;
  w.u8(static_cast<unsigned>(tool)).u8(static_cast<unsigned>(args.size()));
  for (const std::string& a : args) w.blob16(a);
  return w.str();
}

void tools_seeds(Seeds& seeds, const std::string& users) {
  // There is no file at the start, so the add run has to come first to give the later runs
  // something to work on. The delete names its caller as Q1ABC-5, where the word was added under
  // Q1ABC.
  seeds.write("tools", "first-runs",
              file_input(false, "",
                         tool_run(ToolKind::kAdd, {"Q1ABC", "A", "B", "C", "sat,orbit", "radio"}) +
                             tool_run(ToolKind::kList, {"Q1ABC", "A", "B", "C"}) +
                             tool_run(ToolKind::kDelete, {"Q1ABC-5", "A", "B", "C", "sat"}) +
                             tool_run(ToolKind::kList, {"Q1ABC", "A", "B", "C"})));
  // Q2XYZ already has packet, so the add offers a duplicate, next to a word of 23 characters and
  // an argument that mixes commas, a space and a line feed as separators.
  seeds.write(
      "tools", "existing-users",
      file_input(true, users,
                 tool_run(ToolKind::kList, {"Q3DEF", "A", "B", "C"}) +
                     tool_run(ToolKind::kAdd, {"Q2XYZ", "A", "B", "C", "averyveryverylongword20",
                                               ",packet, satnet\nqrp"}) +
                     tool_run(ToolKind::kDelete, {"Q2XYZ", "A", "B", "C", "PACKET", "sat"}) +
                     tool_run(ToolKind::kAdd, {" -q9new-2 x", "A", "B", "C", "Mixed"}) +
                     tool_run(ToolKind::kList, {"Q9NEW", "A", "B", "C", "ignored"})));
  // Used with and without the users' file. With it, radio is a stored word of Q1ABC; without it,
  // the delete asks for a word that was never added.
  const std::string some_runs =
      tool_run(ToolKind::kAdd, {"Q1ABC", "A", "B", "C", "satnet", "qrp"}) +
      tool_run(ToolKind::kDelete, {"Q1ABC", "A", "B", "C", "radio"}) +
      tool_run(ToolKind::kList, {"Q1ABC", "A", "B", "C"});
  seeds.write("tools", "failed-write",
              file_input(true, users, some_runs, tool_fault(FaultKind::kFailWrite, 3)));
  seeds.write("tools", "power-loss-after-the-first-run",
              file_input(false, "", some_runs, tool_fault(FaultKind::kPowerLoss, 5)));
  // Calls a user would hardly make: no arguments at all, an empty callsign, one of dashes alone,
  // and 111111, the key under which add_marker stores the marker. The seven runs stay within
  // kMaxToolRuns.
  seeds.write("tools", "usage-and-odd-callers",
              file_input(true, users,
                         tool_run(ToolKind::kAdd, {"Q1ABC", "A", "B", "C", "?"}) +
                             tool_run(ToolKind::kDelete, {"Q1ABC", "A", "B", "C", "x"}) +
                             tool_run(ToolKind::kList, {"Q1ABC", "A", "B", "C", "?help"}) +
                             tool_run(ToolKind::kAdd, {}) +
                             tool_run(ToolKind::kList, {"111111", "A", "B", "C"}) +
                             tool_run(ToolKind::kAdd, {"", "A", "B", "C", "nocall"}) +
                             tool_run(ToolKind::kList, {"------", "A", "B", "C"})));
}

// One file of a scanner input.
std::string host_file(const std::string& path, const std::string& bytes) {
  // The path may have at most 255 bytes, since one byte holds its length. Files follow one another
  // with no count in front; the harness reads on until the input ends or kMaxFiles is reached.
  InputWriter w;
  w.blob8(path).blob16(bytes);
  return w.str();
}

std::string init_srv(const std::string& eol) {
  const char* lines[] = {"# INIT.SRV of a fuzz seed host",
                         "Q9BBS.Q.QQ.EU",
                         "Sample Town",
                         "Q9SYS",
                         "BIN\\",
                         "# 5: the folder of DIRMES.SYS",
                         "SYSTEM\\",
                         "MAIL\\  the message folders",
                         "HELP\\",
                         "LANG\\",
                         "8",
                         "30",
                         "60",
                         "Welcome",
                         "",
                         "MAIL\\MAIL.IN",
                         "# end"};
  std::string out;
  for (const char* line : lines) out += std::string(line) + eol;
  return out;
}

std::string directory(const std::vector<DirRecord>& records) {
  // A default record comes first, so the first bulletin is the second record: seven bulletins make
  // eight records.
  std::string out = encode_dir_record(DirRecord{});
  for (const DirRecord& r : records) out += encode_dir_record(r);
  return out;
}

DirRecord bulletin(uint32_t number, const char* to, const char* subject, char type = 'B',
                   char status = 'N') {
  DirRecord r;
  r.type = type;
  r.status = status;
  r.number = number;
  // The length is derived from the number alone and not from the message text: bulletin 8 claims
  // 108, while its text below has 55 bytes.
  r.length = 100 + number;
  r.from = "Q5FRM";
  r.to = to;
  r.subject = subject;
  return r;
}

// The last digit of the number chooses the subfolder: 12 gives MAIL\MAIL2\M_000012.MES. Even a
// ten-digit number needs just 28 bytes with the closing NUL, so name is large enough.
std::string message_path(uint32_t number) {
  char name[40];
  std::snprintf(name, sizeof name, "MAIL\\MAIL%u\\M_%06u.MES", number % 10, number);
  return name;
}

void scanner_seeds(Seeds& seeds, const std::string& users) {
  // The marker in users is 5 (see main), so the numbers fall on both sides of it: 3 and 5 up to
  // it, the others beyond. Number 7 differs in status and 9 in type, and the gaps show that
  // numbers need not be consecutive.
  const std::vector<DirRecord> records = {
      bulletin(3, "ALL", "Weekly news"),
      bulletin(5, "SAT", "Keps for this week"),
      bulletin(6, "DX", "Packet radio news"),
      bulletin(7, "ALL", "Contest results", 'B', 'K'),
      bulletin(8, "QST", "Nothing in the subject"),
      bulletin(9, "ALL", "Private", 'P'),
      bulletin(12, "ALL", "Orbit in the text"),
  };
  // Bulletins 5, 6, 7 and 9 get no text file, so a missing one is covered too. Number 8 has its
  // words in the text and none in the subject, number 12 goes on after a \x1a byte, and number 3
  // hides its word behind 300 other characters in one line. The space after \x1a also ends the
  // escape; a hex digit there would become part of it.
  const std::string texts =
      host_file(message_path(8), "R:200101/1200Z @:Q9BBS sat orbit\r\nA line with PACKET.\r\n") +
      host_file(message_path(12), "First line\r\nthe orbit goes on\r\n\x1a trailing") +
      host_file(message_path(3), std::string(300, 'x') + "radio\n");
  // Holds the files without the three leading bytes (flags, fault, fault number), so that the
  // seeds below can put different options in front of the same folder. MAIL.IN already has
  // content, which lets the runs meet an import file that is not empty.
  const std::string bbs = host_file("INIT.SRV", init_srv("\r\n")) +
                          host_file("SYSTEM\\DIRMES.SYS", directory(records)) + texts +
                          host_file(kKeywordFileOnDisk, users) +
                          host_file("MAIL\\MAIL.IN", "SP Q1 < Q9\r\nold\r\n/EX\r\n\x1a\x1a");
  seeds.write("scanner", "bbs-with-marker", InputWriter().u8(kSecondRun).u8(0).u8(0).str() + bbs);
  // kMaxLines is itself 1 << 5, so the flags come to 0x30 and the limit flags >> 5 is 1.
  seeds.write("scanner", "bbs-skip-empty-one-line",
              InputWriter().u8(kSkipEmpty | kMaxLines | (1 << 5)).u8(0).u8(0).str() + bbs);
  // The number 2 arms the fault for call 2 % 64 + 1, the third write.
  seeds.write(
      "scanner", "bbs-failed-append",
      InputWriter().u8(0).u8(1 + static_cast<unsigned>(FaultKind::kFailWrite)).u8(2).str() + bbs);
  // A power loss makes the harness do two runs even without kSecondRun, because it strikes between
  // them. Here the number is not shifted by one: 3 is itself the choice of the writes lost.
  seeds.write(
      "scanner", "bbs-power-loss",
      InputWriter().u8(0).u8(1 + static_cast<unsigned>(FaultKind::kPowerLoss)).u8(3).str() + bbs);
  seeds.write("scanner", "bbs-dry-run-verbose",
              InputWriter().u8(kDryRun | kVerbose | kQuiet).u8(0).u8(0).str() + bbs);
  // SYSTEM/DIRMES.SYS is written with a slash while INIT.SRV still says SYSTEM\; both lead to the
  // same file, since backslashes are turned into slashes. No MAIL.IN is laid out here.
  seeds.write("scanner", "bbs-lf-line-ends",
              InputWriter().u8(0).u8(0).u8(0).str() + host_file("INIT.SRV", init_srv("\n")) +
                  host_file("SYSTEM/DIRMES.SYS", directory(records)) + texts +
                  host_file("TALMERON.fil", users));
  seeds.write("scanner", "no-keyword-file",
              InputWriter().u8(0).u8(0).u8(0).str() + host_file("INIT.SRV", init_srv("\r\n")) +
                  host_file("SYSTEM\\DIRMES.SYS", directory(records)));
}

}  // namespace
}  // namespace talm::fuzz

int main(int argc, char** argv) {
  using namespace talm::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_FOLDER\n");
    // Status 2 is for wrong usage, which keeps it apart from the 1 for seeds that could not be
    // written.
    return 2;
  }
  Seeds seeds{std::filesystem::path(argv[1])};
  std::string users;
  {
    // The Sandbox must live while the rf_ calls and the add tool run, so that their files land in
    // the scratch folder. It can end before the other seeds are written, because users is a copy
    // of the bytes.
    Sandbox sandbox;
    recfile_seeds(seeds, sandbox.folder());
    // The marker is padded to six characters, like the one recfile_seeds uses. Its value 5 is what
    // the bulletin numbers in scanner_seeds are chosen around.
    users = keyword_file_with_users(sandbox.folder(), "     5");
  }
  tools_seeds(seeds, users);
  scanner_seeds(seeds, users);
  return seeds.ok() ? 0 : 1;
}
