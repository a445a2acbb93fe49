// The message record: typed reads of its text parameters, the Pop sequence, and the
// append operations.
#include "CommunicationMessage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

namespace {

// The text becomes parameter 0, the index the callers read; the null pointer means the message
// replies to nothing.
CommunicationMessage WithParameter(const std::string& text) {
  CommunicationMessage m("CMD", nullptr);
  m.AddString(text);
  return m;
}

// One text read through all three numeric reads.
struct ConversionCase {
  const char* text;
  // Blanks are skipped, one sign is allowed, and reading stops at the first character that is no
  // digit. Without digits, or outside the int range, the result is 0.
  int asInt;
  // Takes a fraction and an exponent too. Overflow gives the largest finite double with the sign
  // of the text, and an exponent without digits turns the whole value into 0.
  double asDouble;
  // Follows the leading integer digits, not the double: -.5e3 is false although its double is
  // -500, while 2147483648 is true although its int read gives 0.
  bool asBool;
};

// The reads of one text can differ because they stop at different places: for 1e5e3 the integer
// read ends at the first e and gives 1, the double read ends at the second and gives 100000.
const ConversionCase kConversions[] = {
    {"42", 42, 42.0, true},
    {" -7", -7, -7.0, true},
    {"\t\n 8", 8, 8.0, true},
    {"+5", 5, 5.0, true},
    {"12abc", 12, 12.0, true},
    {"0x1A", 0, 0.0, false},
    {"", 0, 0.0, false},
    {"abc", 0, 0.0, false},
    {"+-5", 0, 0.0, false},
    {"- 5", 0, 0.0, false},
    {"3.5", 3, 3.5, true},
    {"1e3", 1, 1000.0, true},
    {"2.5cm", 2, 2.5, true},
    {".5", 0, 0.5, false},
    {"5.", 5, 5.0, true},
    {"-.5e3", 0, -500.0, false},
    {"1e5e3", 1, 100000.0, true},
    {"1.2.3", 1, 1.2, true},
    // The stream takes the "e" (and its sign) and then finds no exponent digit.
    {"1e", 1, 0.0, true},
    {"2.5e+x", 2, 0.0, true},
    // Words the stream does not read as numbers.
    {"inf", 0, 0.0, false},
    {"nan", 0, 0.0, false},
    // Range limits.
    {"2147483647", INT_MAX, 2147483647.0, true},
    {"-2147483648", INT_MIN, -2147483648.0, true},
    {"2147483648", 0, 2147483648.0, true},
    {"-2147483649", 0, -2147483649.0, true},
    {"99999999999", 0, 99999999999.0, true},
    {"99999999999999999999999", 0, 1e23, true},
    {"1e999", 1, DBL_MAX, true},
    {"-1e999", -1, -DBL_MAX, true},
    {"0.001e312", 0, DBL_MAX, false},
    {"1e-310", 1, 1e-310, true},
    {"0", 0, 0.0, false},
    {"-0", 0, -0.0, false},
    {"000", 0, 0.0, false},
    {"007", 7, 7.0, true},
};

TEST(CommunicationMessage, NumericReadsOfPresentParameters) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    CommunicationMessage m = WithParameter(c.text);
    // No row expects 77, so a read that wrongly fell back to the default would show.
    EXPECT_EQ(m.GetInt(0, 77), c.asInt);
    const double d = m.GetDouble(0, 77.0);
    EXPECT_EQ(d, c.asDouble);
    // Equality treats 0.0 and -0.0 as the same, so the sign of the "-0" row needs its own check.
    EXPECT_EQ(std::signbit(d), std::signbit(c.asDouble));
    EXPECT_EQ(m.GetBool(0, true), c.asBool);
  }
}

// 1e-400 lies below the smallest subnormal double, about 4.9e-324, so only a signed zero is left;
// 1e-310 in the table above is still representable.
TEST(CommunicationMessage, UnderflowKeepsTheSign) {
  CommunicationMessage m("CMD", nullptr);
  m.AddString("1e-400");
  m.AddString("-1e-400");
  EXPECT_EQ(m.GetDouble(0, 5.0), 0.0);
  EXPECT_FALSE(std::signbit(m.GetDouble(0, 5.0)));
  EXPECT_EQ(m.GetDouble(1, 5.0), 0.0);
  EXPECT_TRUE(std::signbit(m.GetDouble(1, 5.0)));
}

// A word must be the entire text: a blank on either side makes it false, although numbers may have
// leading blanks.
TEST(CommunicationMessage, TruthWords) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"true", true},   {"TRUE", true},  {"True", true},    {"false", false},
      {"FALSE", false}, {"yes", false},  {" true", false},  {"true ", false},
      {"truex", false}, {"tru", false},  {"2", true},       {"-1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // The default is the opposite of the expected value, so returning it would fail in every row.
    EXPECT_EQ(WithParameter(c.text).GetBool(0, !c.expected), c.expected);
  }
}

TEST(CommunicationMessage, MissingParameterGivesTheDefault) {
  CommunicationMessage m("CMD", nullptr);
  m.AddString("abc");
  EXPECT_EQ(m.GetInt(1, 7), 7);
  EXPECT_EQ(m.GetInt(0, 7), 0);  // present but not a number: not the default
  EXPECT_EQ(m.GetDouble(1, 2.5), 2.5);
  EXPECT_EQ(m.GetBool(1, true), true);
  EXPECT_EQ(m.GetString(1, "dflt"), "dflt");
  // The largest unsigned int: a bounds check that added 1 to it in that type would wrap to 0 and
  // let the index through.
  EXPECT_EQ(m.GetInt(UINT_MAX, 9), 9);
}

TEST(CommunicationMessage, GetStringIsByteExact) {
  CommunicationMessage m("CMD", nullptr);
  m.AddString("");
  // The explicit length counts seven bytes, among them a control byte, a comma and a blank at each
  // end; none may be trimmed or split.
  m.AddString(std::string(" a\x01\xff,b ", 7));
  EXPECT_EQ(m.GetString(0, "dflt"), "");
  EXPECT_EQ(m.GetString(1, "dflt"), std::string(" a\x01\xff,b ", 7));
}

TEST(CommunicationMessage, PopAdvancesAlsoPastTheEnd) {
  CommunicationMessage m("CMD", nullptr);
  m.AddString("9");
  EXPECT_EQ(m.PopInt(5), 9);
  EXPECT_EQ(m.PopInt(5), 5);
  EXPECT_EQ(m.PopInt(5), 5);

  CommunicationMessage mixed("CMD", nullptr);
  mixed.AddString("true");
  mixed.AddString("2.5");
  mixed.AddString("word");
  // All typed Pops share one index, so mixing them still walks the parameters in order.
  EXPECT_EQ(mixed.PopBool(false), true);
  EXPECT_EQ(mixed.PopDouble(0.0), 2.5);
  EXPECT_EQ(mixed.PopString(""), "word");
  EXPECT_EQ(mixed.PopString("end"), "end");
  // Each Pop read one index further: the next read is index 4.
  mixed.AddString("x");
  // The four Pops used indices 0 to 3, so "x", appended at index 3, is already passed and "11" at
  // index 4 comes next.
  mixed.AddString("11");
  EXPECT_EQ(mixed.PopInt(0), 11);
}

TEST(CommunicationMessage, ParsedArgumentsFillCommandThenParameters) {
  // An empty command means none has been seen yet: empty arguments are dropped until a text fills
  // it, and from then on even an empty argument is stored as a parameter.
  CommunicationMessage m(std::string(), nullptr);
  EXPECT_TRUE(m.AddParsedArgument(""));
  EXPECT_EQ(m.mCommand, "");
  EXPECT_TRUE(m.mParameters.empty());
  EXPECT_TRUE(m.AddParsedArgument("A"));
  EXPECT_EQ(m.mCommand, "A");
  EXPECT_TRUE(m.AddParsedArgument(""));
  EXPECT_TRUE(m.AddParsedArgument("B"));
  EXPECT_EQ(m.mCommand, "A");
  ASSERT_EQ(m.mParameters.size(), 2u);
  EXPECT_EQ(m.mParameters[0], "");
  EXPECT_EQ(m.mParameters[1], "B");
}

// Default formatting keeps six significant digits, so 123456.7 becomes 123457. It changes to
// exponent form from 1e6 upwards and below 1e-4, which is why 0.0001 stays plain and 0.00001 does
// not.
TEST(CommunicationMessage, AppendsWriteWhatADefaultStreamWrites) {
  CommunicationMessage m("CMD", nullptr);
  EXPECT_TRUE(m.AddBool(false));
  EXPECT_TRUE(m.AddBool(true));
  EXPECT_TRUE(m.AddInt(-12));
  EXPECT_TRUE(m.AddInt(INT_MIN));
  EXPECT_TRUE(m.AddDouble(0.123456789));
  EXPECT_TRUE(m.AddDouble(1e7));
  EXPECT_TRUE(m.AddDouble(123456.7));
  EXPECT_TRUE(m.AddDouble(0.0001));
  EXPECT_TRUE(m.AddDouble(0.00001));
  EXPECT_TRUE(m.AddDouble(2.50));
  EXPECT_TRUE(m.AddString("s"));
  const char* expected[] = {"false",   "true",   "-12",   "-2147483648", "0.123457", "1e+07",
                            "123457",  "0.0001", "1e-05", "2.5",         "s"};
  // Must stop the test on a mismatch, since the loop indexes the expected texts by the parameter
  // count.
  ASSERT_EQ(m.mParameters.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < m.mParameters.size(); ++i) {
    EXPECT_EQ(m.mParameters[i], expected[i]) << "parameter " << i;
  }
}

TEST(CommunicationMessage, DestructionLeavesTheRepliedMessageAlone) {
  CommunicationMessage original("ASK", nullptr);
  original.AddInt(1);
  {
    // The reply only points at the original and does not own it; the inner scope destroys the
    // reply first, so the original can be examined afterwards.
    CommunicationMessage reply("ANSWER", &original);
    EXPECT_EQ(reply.mInReplyTo, &original);
  }
  EXPECT_EQ(original.mCommand, "ASK");
  EXPECT_EQ(original.GetInt(0, 0), 1);
}

}  // namespace
