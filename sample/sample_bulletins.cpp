// The sample host's bulletins and their files.
#include "sample/sample_bulletins.h"

#include <memory>

#include "platform/env.h"
#include "platform/text.h"
#include "scanner/keyword_match.h"

namespace talm::sample {

namespace {

// A header of forwarding lines, as the host writes them, then the text.
std::string with_headers(uint32_t number, const std::string& body) {
  std::string n = std::to_string(number);
  // The two R: lines end with a blank line before the body, and line ends stay "\n" here because
  // dos_line_ends converts them later. A body may start with an R: line of its own, as that of
  // 4122 does, which puts one more forwarding line below the blank one.
  return "R:250304/0612Z " + n + "@Q9BBS.Q.QQ.EU [Sample Town] #:" + n + "\n" +
         "R:250304/0544Z @:Q8HUB.Q.QQ.EU [Hub City]\n\n" + body;
}

// Builds the directory record and the message text together so that they agree. Number, type,
// status and names go into the record as given, while the length is worked out from the finished
// text, headers included.
SampleBulletin b(uint32_t number, char type, char status, const char* to, const char* from,
                 const char* subject, const std::string& body) {
  SampleBulletin s;
  s.record.type = type;
  s.record.status = status;
  s.record.number = number;
  s.record.to = to;
  s.record.from = from;
  s.record.subject = subject;
  s.text = with_headers(number, body);
  // The length counts the bytes of the file as write_messages stores it, with CR LF line ends, and
  // not those of s.text. The text of 4103 has four "\n", three from the headers and one from the
  // body, so its length is s.text.size() + 4.
  s.record.length = static_cast<uint32_t>(dos_line_ends(s.text).size());
  return s;
}

// Replaces the whole content of path or creates the file. The folder is not created here, so a
// missing one ends in the message on err.
bool write_whole(const std::string& path, const std::string& bytes, std::ostream& err) {
  std::unique_ptr<File> f = env().open_or_create(path, nullptr);
  // The chain stops at the first step that fails, so a null f is never used. The truncation comes
  // first because an older, longer file would otherwise keep its tail after the new bytes. The
  // result of close counts too, since a write may be reported as failed only there.
  bool ok = f && f->truncate(0) && f->write_at(0, bytes) && f->close();
  if (!ok) err << "cannot write " << path << "\n";
  return ok;
}

// Writes one file per bulletin and stops at the first that fails; the files written before it stay
// in place.
bool write_messages(const std::string& dir, const std::vector<SampleBulletin>& bulletins,
                    std::ostream& err) {
  for (const SampleBulletin& s : bulletins) {
    // The last digit of the number picks the folder, so 4101 goes to MAIL/MAIL1/M_004101.MES under
    // dir.
    std::string path = message_file_path(dir + "/MAIL/", s.record.number);
    // This must be the same conversion that b measured, or the recorded length would no longer
    // match the file.
    if (!write_whole(path, dos_line_ends(s.text), err)) return false;
  }
  return true;
}

// Joins the encoded records without separators, in the order of the list. Readers find a record by
// its index times kDirRecordSize, so nothing may be put between them.
std::string records_of(const std::vector<SampleBulletin>& bulletins) {
  std::string bytes;
  for (const SampleBulletin& s : bulletins) bytes += encode_dir_record(s.record);
  return bytes;
}

}  // namespace

// The numbers run from 4101 to 4140 without a gap. The tests depend on this data: they list by
// number which bulletins each keyword pair finds, so a changed word, type or status can change
// those lists. They also ask for at least three types and five statuses, and 4111 is the only
// bulletin of type T.
std::vector<SampleBulletin> first_bulletins() {
  return {
      b(4101, 'B', 'N', "ALL", "Q5JKL", "Club meeting on Friday",
        "The monthly club meeting is on Friday at 20:00 in the school hall.\n"
        "Topic: building a satellite antenna for 70 cm.\n73 de Q5JKL\n"),
      b(4102, 'B', 'N', "SAT", "Q6MNO", "Pass predictions week 10",
        "Satellite passes over Sample Town this week (times UTC):\n"
        "Mon 06:12  Tue 05:48  Wed 18:30  Thu 18:05\n"),
      b(4103, 'P', 'N', "Q1ABC", "Q2XYZ", "Re: your QSL card",
        "Thanks for the card, mine is in the mail.\n"),
      b(4104, 'B', 'N', "DX", "Q7PQR", "DX news 10",
        "Expeditions on the air this week: three islands in the south.\n"),
      b(4105, 'B', 'Y', "WX", "Q8STU", "Weather outlook for the weekend",
        "Sunny on Saturday, rain on Sunday afternoon.\n"),
      b(4106, 'B', 'K', "ALL", "Q5JKL", "Swap meet cancelled",
        "This bulletin was killed by its sender.\n"),
      b(4107, 'B', 'N', "ALL", "Q3DEF", "For swap: 2 m handheld",
        "Little used, with charger. Offers by private message.\n"),
      b(4108, 'B', 'F', "ALL", "Q6MNO", "Contest calendar for March",
        "First weekend: sprint on 80 m. Third weekend: VHF activity evening.\n"),
      b(4109, 'B', 'N', "ALL", "Q7PQR", "Packet node maintenance",
        "The node will be off the air on Tuesday morning.\n"),
      b(4110, 'B', 'A', "ALL", "Q8STU", "Old satellite elements", "Archived by the BBS.\n"),
      b(4111, 'T', 'N', "Q9XYZ", "Q5JKL", "Traffic for Q9XYZ",
        "Radiogram: arriving Tuesday, please meet at the station.\n"),
      b(4112, 'B', 'N', "ALL", "Q5JKL", "Local repeater news",
        "The repeater antenna was replaced on Sunday.\nCoverage to the north is much better.\n"),
      b(4113, 'B', 'N', "KEPS", "Q6MNO", "Orbital elements 2025-062",
        "Satellite orbital elements follow in the usual two-line format.\n"),
      b(4114, 'B', 'N', "ALL", "Q7PQR", "Field day planning",
        "Bring your own antenna and a folding chair.\nContest rules are attached.\n"),
      b(4115, 'B', 'Y', "DX", "Q8STU", "Island activation next month",
        "A team of four will be active on all bands.\n"),
      b(4116, 'B', 'N', "ALL", "Q5JKL", "Propagation forecast",
        "Solar flux 150. Good dx conditions are expected on 10 m.\n"),
      b(4117, 'B', '$', "ALL", "Q6MNO", "Ham fest and swap meet in April",
        "Tables can be booked from now on.\n"),
      b(4118, 'B', 'N', "ALL", "Q7PQR", "Net schedule",
        "Nets: Monday 20:00 and Thursday 19:30 on the repeater.\n"),
      b(4119, 'P', 'N', "Q3DEF", "Q1ABC", "Weather station question",
        "Which sensor do you use for the wind speed?\n"),
      b(4120, 'B', 'N', "WX", "Q8STU", "Storm warning",
        "The weather service has issued a storm warning for tonight.\n"
        "Secure your masts!\n"),
      b(4121, 'B', 'K', "DX", "Q7PQR", "DX news 11 (sent twice)", "Killed: a duplicate.\n"),
      b(4122, 'B', 'N', "ALL", "Q5JKL", "Emergency exercise Saturday",
        "R:250304/0501Z @:Q7RLY.Q.QQ.EU [Weather Hill]\n"
        "All stations are welcome. Meet at the fire station at 09:00.\n"),
      b(4123, 'B', 'N', "ALL", "Q6MNO", "New members welcome",
        "Three new members joined the club this month.\n"),
      b(4124, 'B', 'F', "CONTST", "Q7PQR", "Results of the winter contest",
        "Q2XYZ came first in the single operator class.\n"),
      b(4125, 'B', 'N', "ALL", "Q8STU", "Digital modes workshop",
        "Learn the basics of keyboard modes on Wednesday.\n"),
      b(4126, 'B', 'N', "SAT", "Q6MNO", "New satellite launched",
        "A new amateur transponder is in orbit; first reports are good.\n"),
      b(4127, 'B', 'N', "ALL", "Q5JKL", "Lost and found",
        "A blue umbrella was left in the club house.\n"),
      b(4128, 'B', 'Y', "ALL", "Q7PQR", "Beacon on 6 m",
        "The new beacon is running. DX reports are welcome.\n"),
      b(4129, 'B', 'N', "ALL", "Q8STU", "Club library",
        "The library is open before every meeting.\n"),
      b(4130, 'B', 'N', "SWAP", "Q3DEF", "Wanted: antenna rotator",
        "For a small beam. Will collect.\n"),
      b(4131, 'B', 'N', "ALL", "Q6MNO", "QSL bureau news",
        "Cards go out on the first of each month.\n"),
      b(4132, 'B', 'A', "WX", "Q8STU", "Weather summary February", "Archived by the BBS.\n"),
      b(4133, 'B', 'N', "ALL", "Q5JKL", "Antenna party photos",
        "The photos are on the club's board.\n"),
      b(4134, 'B', 'N', "ALL", "Q7PQR", "Station for sale",
        "Complete HF station. A swap for a good receiver is also possible.\n"),
      b(4135, 'B', 'N', "ALL", "Q6MNO", "Kids day on the air",
        "Bring your children and let them make their first contact.\n"),
      b(4136, 'B', 'N', "DX", "Q7PQR", "DX news 12",
        "A rare prefix is active on 20 m every evening.\n"),
      b(4137, 'B', 'N', "ALL", "Q8STU", "Weather balloon launch",
        "The school launches its balloon on Saturday; tracking on 2 m.\n"),
      b(4138, 'B', 'N', "ALL", "Q5JKL", "Minutes of the last meeting",
        "The minutes are attached.\n"),
      b(4139, 'P', 'Y', "Q2XYZ", "Q7PQR", "Sked tomorrow", "Same time, same frequency.\n"),
      b(4140, 'B', 'N', "ALL", "Q6MNO", "Satellite ground station open day",
        "Visit the ground station on Sunday from 10:00.\n"),
  };
}

// The first number, 4141, must stay above the last of first_bulletins, 4140. add_new_bulletins
// compares against it to tell whether these are already in the directory, and with a lower number
// it would take them as present and append nothing.
std::vector<SampleBulletin> new_bulletins() {
  return {
      b(4141, 'B', 'N', "ALL", "Q7PQR", "Antenna workshop on Sunday",
        "We build a simple ground plane for 2 m.\n"),
      b(4142, 'B', 'N', "DX", "Q8STU", "DX news 13", "Two expeditions start next week.\n"),
      b(4143, 'B', 'N', "ALL", "Q5JKL", "Thunderstorm season",
        "Watch the weather radar and disconnect your feed lines.\n"),
      b(4144, 'B', 'N', "ALL", "Q6MNO", "Club dinner",
        "The dinner is on the last Saturday of the month.\n"),
  };
}

bool write_sample(const std::string& dir, std::ostream& err) {
  std::vector<SampleBulletin> bulletins = first_bulletins();
  // An empty record goes in front as the header, so the first bulletin sits at offset
  // kDirRecordSize and not at 0.
  std::string bytes = encode_dir_record(DirRecord{}) + records_of(bulletins);
  // The directory is written before the messages, and when it fails no message file is touched.
  // Running this after add_new_bulletins resets the directory to the first bulletins, but the
  // message files of the later ones remain.
  return write_whole(dir + "/SYSTEM/DIRMES.SYS", bytes, err) && write_messages(dir, bulletins, err);
}

// Appends in place, so the records already in the directory are not rewritten. The last record
// alone decides whether the new bulletins are there, which relies on the directory being in
// ascending order.
bool add_new_bulletins(const std::string& dir, std::ostream& err) {
  std::string path = dir + "/SYSTEM/DIRMES.SYS";
  // Opens without creating, so a host folder that has no directory yet is reported instead of
  // getting one that lacks its header record.
  std::unique_ptr<File> f = env().open(path, Access::kReadWrite, nullptr);
  if (!f) {
    err << "cannot open " << path << "\n";
    return false;
  }
  std::vector<SampleBulletin> bulletins = new_bulletins();
  // The count includes the header record: 41 after write_sample, with 4140 at index 40.
  uint64_t count = dir_record_count(*f);
  std::string last(kDirRecordSize, '\0');
  // The test for zero must come first, because count is unsigned and count - 1 would wrap around.
  // On the fresh sample the last number, 4140, is below 4141 and the append goes ahead; on a
  // second run it is 4144, so the function ends here.
  if (count > 0 &&
      f->read_at(static_cast<long long>((count - 1) * kDirRecordSize), last) == kDirRecordSize &&
      decode_dir_record(std::span<const char, kDirRecordSize>(last.data(), kDirRecordSize))
              .number >= bulletins.front().record.number) {
    return f->close();  // already there
  }
  // The offset just past the last record is count * kDirRecordSize, so the four new records take
  // indexes 41 to 44 in the fresh sample. They go out in a single write, and the file is closed
  // before any message file is written.
  bool ok = f->write_at(static_cast<long long>(count * kDirRecordSize), records_of(bulletins)) &&
            f->close();
  if (!ok) {
    err << "cannot write " << path << "\n";
    return false;
  }
  return write_messages(dir, bulletins, err);
}

}  // namespace talm::sample
