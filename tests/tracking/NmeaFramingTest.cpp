// The line reader's state machine and the writer, through a subclass that records
// every callback as text.
#include "CommunicationNMEAInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

class RecordingReader : public CommunicationNMEAInterface {
 public:
  std::vector<std::string> log;

  void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) override {
    log.push_back(std::string(withchecksum ? "msg* " : "msg ") + Describe(*m));
  }
  void OnNMEAProcessMessageChecksumError(CommunicationMessage* m) override {
    log.push_back("error " + Describe(*m));
  }
  void OnNMEAProcessUnrecognizedChar(char c) override {
    char text[16];
    std::snprintf(text, sizeof text, "char %02X", static_cast<unsigned char>(c));
    log.push_back(text);
  }
  void OnNMEASend(const std::string& str) override { log.push_back("send " + str); }

  void Feed(const std::string& bytes) {
    NMEAProcessData(bytes.data(), static_cast<int>(bytes.size()));
  }

 private:
  // The command, then each parameter, separated by "|".
  static std::string Describe(const CommunicationMessage& m) {
    std::string text = m.mCommand;
    for (const std::string& p : m.mParameters) {
      text += "|" + p;
    }
    return text;
  }
};

std::vector<std::string> Read(const std::string& bytes) {
  RecordingReader reader;
  reader.Feed(bytes);
  return reader.log;
}

struct ReaderCase {
  const char* name;
  std::string input;
  std::vector<std::string> callbacks;
};

const std::vector<ReaderCase>& ReaderCases() {
  static const std::vector<ReaderCase> cases = {
      {"plain line, CR LF", "$A,1,2\r\n", {"msg A|1|2", "char 0A"}},
      {"plain line, LF", "$A,1,2\n", {"msg A|1|2"}},
      // 0x42 is the XOR of the five bytes A , 1 , 2.
      {"valid checksum", "$A,1,2*42", {"msg* A|1|2"}},
      {"line end after checksum", "$A,1,2*42\r\n", {"msg* A|1|2", "char 0D", "char 0A"}},
      {"wrong low digit", "$A,1,2*43x", {"error A|1|2", "char 78"}},
      {"wrong high digit drops one byte", "$A,1,2*52$B\n", {"error A|1|2", "msg B"}},
      {"no digits, LF", "$A*\n", {"error A"}},
      {"no digits, CR drops next byte", "$A*\rxy", {"error A", "char 79"}},
      {"lower-case digit", "$J*4a", {"error J"}},
      {"upper-case digit", "$J*4A", {"msg* J"}},
      {"empty leading field dropped", "$,X,Y\n", {"msg X|Y"}},
      {"empty field kept", "$A,,B\n", {"msg A||B"}},
      {"trailing empty field", "$A,\n", {"msg A|"}},
      {"empty line", "$\n", {"msg "}},
      {"dollar inside a line", "$A$B\n", {"msg A$B"}},
      {"bytes before a line", "x,*\r$A\n", {"char 78", "char 2C", "char 2A", "char 0D", "msg A"}},
      {"checksum over a dollar byte", "$A$*65", {"msg* A$"}},
      {"unfinished line reports nothing", "$A,1,2", {}},
      {"unfinished checksum reports nothing", "$A,1,2*4", {}},
      {"NUL ends field text", std::string("$A\0Z,1\n", 7), {"msg A|1"}},
      {"high bytes are field bytes", "$\xC3\xA9*C3\x41", {"error \xC3\xA9", "char 41"}},
      {"high byte checksum", "$\xC3\xA9*6A", {"msg* \xC3\xA9"}},
  };
  return cases;
}

TEST(NmeaReader, CallbacksPerInput) {
  for (const ReaderCase& c : ReaderCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.input), c.callbacks);
  }
}

TEST(NmeaReader, AnyChunkingGivesTheSameCallbacks) {
  std::string stream;
  for (const ReaderCase& c : ReaderCases()) {
    // Lines left open would swallow the rest; the table's open ones come last here.
    if (c.callbacks.empty()) {
      continue;
    }
    stream += c.input;
    stream += "\n";
  }
  stream += "$A,1,2*4";
  const std::vector<std::string> whole = Read(stream);
  ASSERT_GT(whole.size(), 20u);

  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    RecordingReader reader;
    reader.Feed(stream.substr(0, split));
    reader.Feed(stream.substr(split));
    ASSERT_EQ(reader.log, whole);
  }

  RecordingReader bytewise;
  for (char c : stream) {
    bytewise.NMEAProcessData(&c, 1);
  }
  EXPECT_EQ(bytewise.log, whole);
}

TEST(NmeaReader, NonPositiveLengthReadsNothing) {
  RecordingReader reader;
  reader.NMEAProcessData("$A\n", 0);
  reader.NMEAProcessData("$A\n", -3);
  EXPECT_TRUE(reader.log.empty());
  reader.Feed("$A\n");
  EXPECT_EQ(reader.log, std::vector<std::string>{"msg A"});
}

std::string Checksum(const std::string& body) {
  unsigned int sum = 0;
  for (char c : body) {
    sum ^= static_cast<unsigned char>(c);
  }
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum);
  return digits;
}

// A field may hold 1023 bytes; a longer one is cut and its line reported as a
// checksum error, with or without a checksum, and the next line reads normally.
TEST(NmeaReader, OverlongFieldEndsAsChecksumError) {
  const std::string fits(1023, 'x');
  const std::string tooLong(1024, 'x');
  EXPECT_EQ(Read("$A," + fits + "\n$B\n"),
            (std::vector<std::string>{"msg A|" + fits, "msg B"}));
  EXPECT_EQ(Read("$A," + tooLong + ",2\n$B\n"),
            (std::vector<std::string>{"error A|" + fits + "|2", "msg B"}));

  const std::string body = "A," + std::string(5000, 'y');
  EXPECT_EQ(Read("$" + body + "*" + Checksum(body) + "\r\n$B\n"),
            (std::vector<std::string>{"error A|" + std::string(1023, 'y'), "char 0D",
                                      "char 0A", "msg B"}));
  // The command is a field too.
  EXPECT_EQ(Read("$" + tooLong + "\n$B\n"),
            (std::vector<std::string>{"error " + fits, "msg B"}));
}

const int kMaxFields = CommunicationNMEAInterface::kMaxLineFields;
const int kMaxBytes = CommunicationNMEAInterface::kMaxLineBytes;

// A line body of `count` fields: the command A, then copies of `param`.
std::string Fields(int count, const std::string& param) {
  std::string body = "A";
  for (int k = 1; k < count; ++k) {
    body += "," + param;
  }
  return body;
}

// A line body of exactly `bytes` bytes: the command A, then fields of up to 1000
// bytes, so that no field is over-long and only the line's total can be.
std::string BodyOfBytes(std::size_t bytes) {
  std::string body = "A";
  while (body.size() < bytes) {
    body += ",";
    body += std::string(std::min<std::size_t>(1000, bytes - body.size()), 'x');
  }
  return body;
}

// A body as RecordingReader shows its message.
std::string Shown(std::string body) {
  std::replace(body.begin(), body.end(), ',', '|');
  return body;
}

// Lines at and just past the bounds on fields and bytes, each followed by a line
// that must read normally. A line past a bound keeps the fields before the one that
// crossed it.
const std::vector<ReaderCase>& BoundCases() {
  static const std::vector<ReaderCase> cases = [] {
    const std::string atFields = Fields(kMaxFields, "1");
    const std::string overFields = Fields(kMaxFields + 1, "1");
    const std::string atBytes = BodyOfBytes(static_cast<std::size_t>(kMaxBytes));
    const std::string overBytes = BodyOfBytes(static_cast<std::size_t>(kMaxBytes) + 1);
    const std::string overBytesKept = overBytes.substr(0, overBytes.rfind(','));
    const std::string next = "$B\n";
    return std::vector<ReaderCase>{
        {"fields at the bound", "$" + atFields + "\n" + next,
         {"msg " + Shown(atFields), "msg B"}},
        {"fields at the bound, checksum", "$" + atFields + "*" + Checksum(atFields) + next,
         {"msg* " + Shown(atFields), "msg B"}},
        {"one field too many", "$" + overFields + "\n" + next,
         {"error " + Shown(atFields), "msg B"}},
        {"one field too many, valid checksum",
         "$" + overFields + "*" + Checksum(overFields) + next,
         {"error " + Shown(atFields), "msg B"}},
        {"empty fields count", "$" + Fields(kMaxFields + 1, "") + "\n" + next,
         {"error " + Shown(Fields(kMaxFields, "")), "msg B"}},
        {"bytes at the bound", "$" + atBytes + "\n" + next, {"msg " + Shown(atBytes), "msg B"}},
        {"bytes at the bound, checksum", "$" + atBytes + "*" + Checksum(atBytes) + next,
         {"msg* " + Shown(atBytes), "msg B"}},
        {"one byte too many", "$" + overBytes + "\n" + next,
         {"error " + Shown(overBytesKept), "msg B"}},
        {"one byte too many, valid checksum",
         "$" + overBytes + "*" + Checksum(overBytes) + next,
         {"error " + Shown(overBytesKept), "msg B"}},
        {"a separator is a byte of the line", "$" + atBytes + ",\n" + next,
         {"error " + Shown(atBytes), "msg B"}},
    };
  }();
  return cases;
}

// The bounds hold wherever the chunks of the stream are cut, byte by byte included.
TEST(NmeaReader, LinesPastTheBoundsAreBadInAnyChunking) {
  for (const ReaderCase& c : BoundCases()) {
    for (std::size_t chunk : {c.input.size(), std::size_t{1}, std::size_t{2}, std::size_t{7},
                              std::size_t{300}}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      RecordingReader reader;
      for (std::size_t pos = 0; pos < c.input.size(); pos += chunk) {
        reader.Feed(c.input.substr(pos, chunk));
      }
      EXPECT_EQ(reader.log, c.callbacks);
    }
  }
}

// A line that never ends but keeps adding empty fields holds no more than the bound
// allows (without it every separator added a parameter), and the reader reads on
// after its line end.
TEST(NmeaReader, EndlessLineOfEmptyFieldsStaysBounded) {
  // Records each line's command and parameter count rather than its text, which
  // without the bound would be millions of bytes long.
  struct SizeRecorder : RecordingReader {
    std::vector<std::string> lines;
    std::size_t largestCapacity = 0;
    void Record(const char* kind, const CommunicationMessage& m) {
      lines.push_back(std::string(kind) + " " + m.mCommand + " " +
                      std::to_string(m.mParameters.size()));
      largestCapacity = std::max(largestCapacity, m.mParameters.capacity());
    }
    void OnNMEAProcessMessage(CommunicationMessage* m, bool) override { Record("msg", *m); }
    void OnNMEAProcessMessageChecksumError(CommunicationMessage* m) override {
      Record("error", *m);
    }
  };
  SizeRecorder reader;
  reader.Feed("$PARTICLE");
  const std::string separators(300, ',');
  for (std::size_t sent = 0; sent < (std::size_t{20} << 20); sent += separators.size()) {
    reader.Feed(separators);
  }
  reader.Feed("\n$PARTICLE,0,1,2\n");
  // The reader only ever appends parameters, so the count at the line end is the
  // most the line ever held: the command and 63 empty fields.
  EXPECT_EQ(reader.lines, (std::vector<std::string>{
                              "error PARTICLE " + std::to_string(kMaxFields - 1),
                              "msg PARTICLE 3"}));
  EXPECT_LE(reader.largestCapacity, static_cast<std::size_t>(2 * kMaxFields));
}

// Run under LeakSanitizer: the pending message must go with the reader.
TEST(NmeaReader, PendingMessageIsReleasedWithTheReader) {
  RecordingReader* reader = new RecordingReader;
  reader->Feed("$PARTICLE,1,2");
  delete static_cast<CommunicationNMEAInterface*>(reader);
}

TEST(NmeaWriter, FramesCommandAndParameters) {
  RecordingReader writer;
  CommunicationMessage m("A", nullptr);
  m.AddInt(1);
  m.AddInt(2);
  writer.NMEASendMessage(&m);
  CommunicationMessage empty("", nullptr);
  writer.NMEASendMessage(&empty);
  EXPECT_EQ(writer.log, (std::vector<std::string>{"send $A,1,2*42\r", "send $*00\r"}));
  // The writer leaves its message as it was.
  EXPECT_EQ(m.mParameters.size(), 2u);
}

TEST(NmeaWriter, WrittenLinesReadBack) {
  CommunicationMessage m("PARTICLE", nullptr);
  m.AddInt(-3);
  m.AddDouble(123.456);
  m.AddString("");
  m.AddString("\xFF\x80 text");
  m.AddBool(true);
  RecordingReader writer;
  writer.NMEASendMessage(&m);
  ASSERT_EQ(writer.log.size(), 1u);
  const std::string line = writer.log[0].substr(5);  // past "send "
  EXPECT_EQ(Read(line), (std::vector<std::string>{
                            "msg* PARTICLE|-3|123.456||\xFF\x80 text|true", "char 0D"}));
}

// Random bytes, "$" floods and lines without end never crash the reader, leave it
// able to read, and give the same callbacks in any chunking.
TEST(NmeaReader, RandomBytesAreSurvived) {
  std::mt19937 rng(1234567u);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> chunk(1, 300);
  for (int round = 0; round < 200; ++round) {
    std::string stream;
    const int len = 1 + static_cast<int>(rng() % 4000);
    for (int k = 0; k < len; ++k) {
      const int what = kind(rng);
      // Mostly framing bytes, so that lines, checksums and errors all happen.
      const char framing[] = {'$', ',', '*', '\r', '\n', 'A', '4', '\0'};
      stream += what < 5 ? framing[static_cast<std::size_t>(anyByte(rng)) % 8]
                         : static_cast<char>(anyByte(rng));
    }
    if (round % 10 == 0) {
      stream += std::string(3000, '$');  // one endless field
    }
    RecordingReader whole;
    whole.Feed(stream);
    RecordingReader chunked;
    for (std::size_t pos = 0; pos < stream.size();) {
      const std::size_t n = static_cast<std::size_t>(chunk(rng));
      chunked.Feed(stream.substr(pos, n));
      pos += n;
    }
    ASSERT_EQ(chunked.log, whole.log) << "round " << round;
    // Whatever state the noise left, a line end, then a clean line, read normally.
    // ("\n\n" ends an open line, or a missing checksum, or is dropped after a wrong
    // high digit; either way the reader is between lines afterwards.)
    whole.log.clear();
    whole.Feed("\n\n$OK,1*" + Checksum("OK,1"));
    ASSERT_FALSE(whole.log.empty());
    EXPECT_EQ(whole.log.back(), "msg* OK|1") << "round " << round;
  }
}

}  // namespace
