// Fuzz harness of the record file library: a record file image, then a
// small program of rf_ operations on it (see harness_formats.h). Beyond the
// sanitizers it checks what every caller relies on: a success leaves
// rf_errno at RF_OK, no operation delivers more than its buffer holds, and
// a file whose tries were sound before the program are sound after it. The
// program may also arm the platform layer's faults (failed reads, writes and
// flushes, a crash, a power loss) to drive the library's failure paths.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/faults.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/harness_formats.h"
#include "fuzz/sandbox.h"
#include "fuzz/tries_oracle.h"
#include "platform/fault_env.h"
#include "recfile/checker.h"
#include "recfile/recfile.h"

namespace talm::fuzz {
namespace {

[[noreturn]] void broken(const char* what, int op, int result) {
  std::fprintf(stderr, "recfile harness: %s (operation %d, result %d, rf_errno %d)\n", what, op,
               result, rf_errno);
  std::abort();
}

// The result of an operation that returns 0 on failure: a success must
// leave rf_errno at RF_OK.
void expect_sound(int op, int result) {
  if (result > 0 && rf_errno != RF_OK) broken("success with rf_errno set", op, result);
}

class Program {
 public:
  Program(InputReader& in, FaultEnv& faults, uint8_t flags)
      : in_(in), faults_(faults), flags_(flags) {}

  // Whether a fault was armed: the file may then be left damaged.
  bool faulted() const { return faulted_; }

  void run() {
    for (int step = 0; step < kMaxOperations && !in_.done(); ++step) {
      const int code = in_.u8() % static_cast<int>(RecfileOp::kCount);
      one(static_cast<RecfileOp>(code));
    }
    // The power fails before the files are closed: what was flushed must be
    // a sound file on its own.
    if ((flags_ & kPowerLossAtEnd) && !faulted_) {
      faults_.lose_unsynced_writes(static_cast<unsigned>(flags_ >> 2));
    }
    for (int handle : open_) rf_close(handle);
    open_.clear();
  }

 private:
  int handle() {
    const uint8_t h = in_.u8();
    if (h < 0x80 && !open_.empty()) return open_[h % open_.size()];
    return static_cast<int>(h) - 0x81;
  }

  std::vector<char>& buffer() {
    buffer_.assign(static_cast<size_t>(kBufferSizes[in_.u8() % kBufferSizeCount]), '\0');
    return buffer_;
  }

  // A delivered length must fit the buffer it was delivered into.
  void expect_fits(int op, int result) {
    expect_sound(op, result);
    if (result > static_cast<int>(buffer_.size())) broken("delivered past the buffer", op, result);
  }

  // One key string, or a missing one ([u8 0xFF]).
  const char* key(std::string& text) {
    const uint8_t n = in_.u8();
    if (n == 0xFF) return nullptr;
    text = in_.bytes(n % 17);
    return text.c_str();
  }

  template <typename Find>
  int find(Find find_op, int h, std::span<char> out) {
    std::string a, b;
    switch (in_.u8() % 3) {
      case 0:
        return find_op(h, out, {});
      case 1: {
        const char* k = key(a);
        return find_op(h, out, {k});
      }
      default: {
        const char* k0 = key(a);
        const char* k1 = key(b);
        return find_op(h, out, {k0, k1});
      }
    }
  }

  void one(RecfileOp op) {
    const int code = static_cast<int>(op);
    switch (op) {
      case RecfileOp::kOpen: {
        const uint8_t a = in_.u8();
        if (open_.size() >= kMaxOpenHandles) return;
        const char* name = (a & 0x80) ? kCreatedFileName : kRecordFileName;
        const int h = rf_open(name, a & 1, ((a >> 1) & 0x3F) % 12 - 1);
        expect_sound(code, h);
        if (h > 0) open_.push_back(h);
        return;
      }
      case RecfileOp::kClose: {
        const int h = handle();
        const int r = rf_close(h);
        expect_sound(code, r);
        if (r > 0) std::erase(open_, h);
        return;
      }
      case RecfileOp::kFind: {
        const int h = handle();
        std::span<char> out = buffer();
        expect_fits(code, find(rf_find, h, out));
        return;
      }
      case RecfileOp::kFindFrom: {
        const int h = handle();
        std::span<char> out = buffer();
        expect_fits(code, find(rf_find_from, h, out));
        return;
      }
      case RecfileOp::kNext: {
        const int h = handle();
        expect_fits(code, rf_next(h, buffer()));
        return;
      }
      case RecfileOp::kNextItem: {
        const int h = handle();
        expect_fits(code, rf_next_item(h, buffer()));
        return;
      }
      case RecfileOp::kAdd:
      case RecfileOp::kAddItem:
      case RecfileOp::kRewrite: {
        const int h = handle();
        const std::string data = in_.blob8();
        const int length = static_cast<int>(data.size());
        const int r = op == RecfileOp::kAdd       ? rf_add(h, data.data(), length)
                      : op == RecfileOp::kAddItem ? rf_add_item(h, data.data(), length)
                                                  : rf_rewrite(h, data.data(), length);
        expect_sound(code, r);
        return;
      }
      case RecfileOp::kDelete: {
        const int h = handle();
        const std::vector<char> image(6, 'X');
        expect_sound(code, rf_delete(h, image));
        return;
      }
      case RecfileOp::kCreate: {
        const int chains = in_.u8() & 1;
        const int count = static_cast<int8_t>(in_.u8());
        std::vector<int16_t> list;
        for (int n = in_.u8() % 64; n > 0; --n) list.push_back(static_cast<int8_t>(in_.u8()));
        expect_sound(code, rf_create(kCreatedFileName, chains, count, list));
        return;
      }
      case RecfileOp::kCheck:
        rf::check_tries(handle());
        return;
      case RecfileOp::kFault: {
        const int kind = in_.u8() % static_cast<int>(FaultKind::kCount);
        const int n = in_.u8();
        faulted_ = true;
        arm_fault(faults_, static_cast<FaultKind>(kind), n % 16 + 1);
        return;
      }
      case RecfileOp::kCount:
        return;
    }
  }

  InputReader& in_;
  FaultEnv& faults_;
  const uint8_t flags_;
  bool faulted_ = false;
  std::vector<int> open_;
  std::vector<char> buffer_;
};

}  // namespace
}  // namespace talm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talm::fuzz;
  if (size > kMaxInputSize) return 0;
  Sandbox sandbox;
  InputReader in(data, size);
  const uint8_t flags = sandbox.lay_out_image(in, kRecordFileOnDisk);
  const Tries before = file_tries(kRecordFileName);
  const Tries created_before = file_tries(kCreatedFileName);
  talm::FaultEnv faults(talm::env());
  bool faulted = false;
  {
    talm::ScopedEnv with_faults(faults);
    Program program(in, faults, flags);
    program.run();
    faulted = program.faulted();
  }
  if (faulted) return 0;
  if (flags & kPowerLossAtEnd) {
    // What was flushed before the power failed must be sound on its own, as
    // far as a file of one index goes: a record change in a file of several
    // indexes touches several tries, which the library does not promise to
    // keep in step across a power loss.
    expect_sound_if_one_index("recfile", kRecordFileName, before);
    expect_sound_if_one_index("recfile", kCreatedFileName, created_before);
    return 0;
  }
  expect_not_broken("recfile", kRecordFileName, before);
  expect_not_broken("recfile", kCreatedFileName, created_before);
  return 0;
}
