// The command line, as a table: what each row gives, or that it is refused (2)
// with a reason naming the offending word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProgramOptions.h"

namespace {

// One command line with its expected outcome. On refused rows only result and errorMentions are
// compared; the other fields just fill the initialiser.
struct Row {
  std::vector<const char*> args;  // after the program's name
  int result;
  const char* errorMentions;      // a word the reason contains (refused rows)
  bool addressGiven;
  std::vector<int> addresses;
  bool log;
  const char* logFile;
  int trackerPort;
  // Rows that leave this out expect one robot, which is also what the parser must give when
  // --robots is absent.
  unsigned int robots = 1;
};

TEST(ProgramOptions, EachCommandLineGivesItsOptionsOrAClearRefusal) {
  // Some rows pin how words combine. After --log, a word that is itself an option is not taken as
  // the file name, so "--log --tracker-port 3100" keeps logFile.csv and still sets the port. The
  // address count is held against the robot count whichever option comes first: one address for
  // three robots is refused, and so are two addresses without --robots, since the count is then 1.
  // Range limits are tried on both sides, with 100 robots accepted and 0 and 101 refused.
  const Row rows[] = {
      {{}, 0, "", false, {}, false, "logFile.csv", 3000},  // bare: the dialogue as always
      {{"--address", "3456"}, 0, "", true, {3456}, false, "logFile.csv", 3000},
      {{"--address", " +3456 "}, 0, "", true, {3456}, false, "logFile.csv", 3000},
      {{"--log"}, 0, "", false, {}, true, "logFile.csv", 3000},
      {{"--log", "run1.csv"}, 0, "", false, {}, true, "run1.csv", 3000},
      {{"--log", "--tracker-port", "3100"}, 0, "", false, {}, true, "logFile.csv", 3100},
      {{"--tracker-port", "65535", "--address", "7"}, 0, "", true, {7}, false, "logFile.csv", 65535},
      {{"--address"}, 2, "--address", false, {}, false, "logFile.csv", 3000},
      {{"--address", "0"}, 2, "positive", false, {}, false, "logFile.csv", 3000},
      {{"--address", "abc"}, 2, "abc", false, {}, false, "logFile.csv", 3000},
      {{"--tracker-port"}, 2, "--tracker-port", false, {}, false, "logFile.csv", 3000},
      {{"--tracker-port", "0"}, 2, "\"0\"", false, {}, false, "logFile.csv", 3000},
      {{"--tracker-port", "70000"}, 2, "70000", false, {}, false, "logFile.csv", 3000},
      {{"--tracker-port", "30x"}, 2, "30x", false, {}, false, "logFile.csv", 3000},
      {{"--frobnicate"}, 2, "--frobnicate", false, {}, false, "logFile.csv", 3000},
      {{"3456"}, 2, "3456", false, {}, false, "logFile.csv", 3000},
      // Several robots: one address each, typed or as a comma list in prompt order.
      {{"--robots", "3"}, 0, "", false, {}, false, "logFile.csv", 3000, 3},
      {{"--robots", "100"}, 0, "", false, {}, false, "logFile.csv", 3000, 100},
      {{"--address", "3456, 3458,3457", "--robots", "3"}, 0, "", true, {3456, 3458, 3457}, false,
       "logFile.csv", 3000, 3},
      {{"--robots", "0"}, 2, "1 .. 100", false, {}, false, "logFile.csv", 3000},
      {{"--robots", "101"}, 2, "\"101\"", false, {}, false, "logFile.csv", 3000},
      {{"--robots", "-3"}, 2, "\"-3\"", false, {}, false, "logFile.csv", 3000},
      {{"--robots", "2x"}, 2, "\"2x\"", false, {}, false, "logFile.csv", 3000},
      {{"--robots"}, 2, "--robots", false, {}, false, "logFile.csv", 3000},
      {{"--robots", "3", "--address", "3456"}, 2, "1 address for 3 robots", false, {}, false,
       "logFile.csv", 3000},
      {{"--address", "3456,3457"}, 2, "2 addresses for 1 robot", false, {}, false, "logFile.csv", 3000},
      {{"--robots", "2", "--address", "3456,3456"}, 2, "3456 twice", false, {}, false, "logFile.csv",
       3000},
      {{"--robots", "2", "--address", "3456,"}, 2, "No address typed", false, {}, false, "logFile.csv",
       3000},
      {{"--robots", "2", "--address", "3456,0"}, 2, "positive", false, {}, false, "logFile.csv", 3000},
  };
  for (const Row& row : rows) {
    // The program's name takes the first place as in a real argv, and it is included in the count
    // passed to the parser.
    std::vector<const char*> argv = {"positioncontrol"};
    std::string line;
    for (const char* a : row.args) {
      argv.push_back(a);
      line += std::string(" ") + a;
    }
    SCOPED_TRACE("positioncontrol" + line);
    // A new object for each row, so a value left by an earlier row cannot pass for a default.
    ProgramOptions options;
    std::string error;
    EXPECT_EQ(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), &options, &error),
              row.result);
    // After a refusal only the reason matters; the options may be partly filled, so they are not
    // compared.
    if (row.result != 0) {
      EXPECT_NE(error.find(row.errorMentions), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(options.addressGiven, row.addressGiven);
    EXPECT_EQ(options.addresses, row.addresses);
    EXPECT_EQ(options.robots, row.robots);
    EXPECT_EQ(options.log, row.log);
    EXPECT_EQ(options.logFile, row.logFile);
    EXPECT_EQ(options.trackerPort, row.trackerPort);
    EXPECT_FALSE(options.help);
  }
}

// The output files' options: the file name is required, and an option's word is
// never taken for it.
TEST(ProgramOptions, OutputFileOptionsNeedTheirFile) {
  struct Case {
    std::vector<const char*> args;
    int result;
    const char* telemetryFile;
  };
  // An empty file name is refused just like a missing one, so a word being present after the
  // option is not enough.
  const Case cases[] = {
      {{}, 0, ""},
      {{"--telemetry", "run/telemetry.csv"}, 0, "run/telemetry.csv"},
      {{"--telemetry"}, 2, ""},
      {{"--telemetry", ""}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"positioncontrol"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramOptions options;
    std::string error;
    EXPECT_EQ(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), c.result);
    // Compared on refused rows as well, unlike in the table test above.
    EXPECT_EQ(options.telemetryFile, c.telemetryFile);
    if (c.result != 0) {
      EXPECT_NE(error.find("--telemetry"), std::string::npos) << error;
    }
  }
}

// The arena's set-up: the tracker's host, the waypoints (read at once, inside the
// image), the reach and the image, and the check.
TEST(ProgramOptions, TheArenaSetUpIsGivenOrRefusedWithTheReason) {
  // This process's own file: another suite on the machine may run this test too.
  const std::string file =
      ::testing::TempDir() + "program-options-waypoints-" + std::to_string(getpid()) + ".txt";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("10 20\n700 500 cyan\n", f);
    std::fclose(f);
  }
  struct SetUpRow {
    std::vector<const char*> args;
    int result;
    const char* errorMentions;
  };
  const SetUpRow rows[] = {
      {{"--tracker-host", "camera-pc.lab"}, 0, ""},
      {{"--tracker-host"}, 2, "--tracker-host"},
      {{"--reach", "30.5", "--image", "800x600", "--check"}, 0, ""},
      {{"--reach", "0"}, 2, "\"0\""},
      {{"--reach", "x"}, 2, "\"x\""},
      {{"--image", "640"}, 2, "\"640\""},
      {{"--image", "0x480"}, 2, "\"0x480\""},
      // The defaults must fit a smaller image.
      {{"--image", "400x300"}, 2, "(425, 175) lies outside it"},
      {{"--waypoints", file.c_str()}, 2, ":2: (700, 500) lies outside the 640x480 image"},
      {{"--waypoints", file.c_str(), "--image", "800x600"}, 0, ""},
      {{"--waypoints", "no-such-file.txt"}, 2, "no-such-file.txt: cannot be read"},
      {{"--waypoints"}, 2, "--waypoints"},
      {{"--particle-ids", "robots"}, 0, ""},
      {{"--particle-ids", "all"}, 2, "--particle-ids needs any or robots, not \"all\""},
      {{"--heading", "aligned"}, 0, ""},
      {{"--heading", "compass"}, 2, "--heading needs filter, odometry, aligned or camera, not \"compass\""},
      {{"--progress", "fleet"}, 0, ""},
      {{"--progress", "team"}, 2, "--progress needs robot or fleet, not \"team\""},
      {{"--cycle", "receive"}, 0, ""},
      {{"--cycle", "pass"}, 2, "--cycle needs frame or receive, not \"pass\""},
      {{"--cycle"}, 2, "--cycle needs frame or receive"},
      {{"--log-heading", "camera"}, 0, ""},
      {{"--log-heading", "odometry"}, 2, "--log-heading needs steered or camera, not \"odometry\""},
      {{"--tracker-wait", "0"}, 0, ""},
      {{"--tracker-wait", "600"}, 0, ""},
      {{"--tracker-wait", "601"}, 2, "--tracker-wait needs a number of seconds 0 .. 600, not \"601\""},
      {{"--tracker-wait", "-1"}, 2, "\"-1\""},
      {{"--tracker-wait"}, 2, "--tracker-wait"},
      {{"--camera-delay", "2000.5"}, 2, "--camera-delay needs milliseconds 0 .. 2000, not \"2000.5\""},
      {{"--camera-delay", "-5"}, 2, "\"-5\""},
      {{"--camera-delay"}, 2, "--camera-delay"},
  };
  for (const SetUpRow& row : rows) {
    std::vector<const char*> argv = {"positioncontrol"};
    std::string line;
    for (const char* a : row.args) {
      argv.push_back(a);
      line += std::string(" ") + a;
    }
    SCOPED_TRACE("positioncontrol" + line);
    ProgramOptions options;
    std::string error;
    EXPECT_EQ(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), row.result);
    EXPECT_NE(error.find(row.errorMentions), std::string::npos) << error;
  }
  const char* all[] = {"positioncontrol", "--tracker-host", "10.0.0.2", "--image",        "800x600", "--waypoints",
                       file.c_str(),      "--reach",        "30.5",     "--camera-delay", "0",       "--check"};
  ProgramOptions options;
  std::string error;
  ASSERT_EQ(parseProgramOptions(12, all, &options, &error), 0) << error;
  EXPECT_EQ(options.trackerHost, "10.0.0.2");
  EXPECT_EQ(options.image.width, 800);
  EXPECT_EQ(options.image.height, 600);
  EXPECT_TRUE(options.reachGiven);
  EXPECT_EQ(options.reachPx, 30.5);
  EXPECT_TRUE(options.check);
  EXPECT_TRUE(options.anyParticleId);
  EXPECT_EQ(options.heading, HeadingEstimator::Filter);
  EXPECT_EQ(options.cameraDelayMs, 0.0);
  EXPECT_EQ(options.progress, Progress::Robot);
  ASSERT_TRUE(options.waypointsGiven);
  ASSERT_EQ(options.waypoints.size(), 2u);
  EXPECT_EQ(options.waypoints[1].x, 700);
  EXPECT_EQ(options.waypoints[1].colour, LedColour::Cyan);
  EXPECT_TRUE(options.runAwayRule);
  // These four give the original control cycle: the camera's heading alone (no
  // run-away rule), no safety filter, the fleet's shared step, a cycle per receive.
  const char* original[] = {"positioncontrol", "--heading",  "camera", "--no-spacing-guard",
                            "--progress",      "fleet",      "--cycle", "receive"};
  ProgramOptions exact;
  ASSERT_EQ(parseProgramOptions(8, original, &exact, &error), 0) << error;
  EXPECT_EQ(exact.heading, HeadingEstimator::Camera);
  EXPECT_FALSE(exact.runAwayRule);
  EXPECT_FALSE(exact.spacingGuard);
  EXPECT_EQ(exact.progress, Progress::Fleet);
  EXPECT_EQ(exact.cycle, CycleMode::Receive);
  ProgramOptions bare;
  EXPECT_EQ(bare.trackerHost, "127.0.0.1");
  EXPECT_EQ(bare.trackerWaitS, 10);
  EXPECT_EQ(bare.logHeading, LoggedHeading::Steered);
  EXPECT_EQ(bare.cycle, CycleMode::Frame);
  std::remove(file.c_str());
}

TEST(ProgramOptions, HelpAndVersionAreRecognisedAndTheHelpNamesEveryOption) {
  const char* help[] = {"positioncontrol", "--help"};
  const char* version[] = {"positioncontrol", "--version"};
  ProgramOptions a;
  ProgramOptions b;
  std::string error;
  EXPECT_EQ(parseProgramOptions(2, help, &a, &error), 0);
  EXPECT_TRUE(a.help);
  EXPECT_EQ(parseProgramOptions(2, version, &b, &error), 0);
  EXPECT_TRUE(b.version);
  const std::string usage = programUsage();
  for (const char* option : {"--robots", "--address", "--log", "--tracker-port", "--telemetry", "--radio-library",
                             "--radio-supervision", "--tracker-host", "--waypoints", "--reach", "--image", "--check", "--particle-ids",
                             "--tracker-wait", "--log-heading", "--heading", "--camera-delay", "--cycle", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_FALSE(std::string(programVersion()).empty());
}

TEST(ProgramOptions, TheRadioLibraryAndItsSupervisionAreChosenOrRefused) {
  struct RadioRow {
    std::vector<const char*> args;
    int result;
    const char* library;
    RadioSupervisionChoice supervision;
  };
  // Typing auto gives the same choice as leaving the option out. An unknown word and a missing
  // value are both refused.
  const RadioRow rows[] = {
      {{}, 0, "", RadioSupervisionChoice::Auto},
      {{"--radio-library", "lib/radio.so"}, 0, "lib/radio.so", RadioSupervisionChoice::Auto},
      {{"--radio-supervision", "on"}, 0, "", RadioSupervisionChoice::On},
      {{"--radio-supervision", "off"}, 0, "", RadioSupervisionChoice::Off},
      {{"--radio-supervision", "auto"}, 0, "", RadioSupervisionChoice::Auto},
      {{"--radio-supervision", "yes"}, 2, "", RadioSupervisionChoice::Auto},
      {{"--radio-supervision"}, 2, "", RadioSupervisionChoice::Auto},
      {{"--radio-library"}, 2, "", RadioSupervisionChoice::Auto},
  };
  for (const RadioRow& row : rows) {
    std::vector<const char*> argv = {"positioncontrol"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    // The first row has no words, so it needs its own label; reading args[0] of an empty vector
    // would be undefined.
    SCOPED_TRACE(row.args.empty() ? "(none)" : std::string(row.args[0]) + " ...");
    ProgramOptions options;
    std::string error;
    ASSERT_EQ(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), row.result)
        << error;
    if (row.result != 0) {
      // Safe to index because each refused row has at least the option's own word, which the
      // reason must repeat.
      EXPECT_NE(error.find(row.args[0]), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(options.radioLibrary, row.library);
    EXPECT_EQ(options.radioSupervision, row.supervision);
  }
  // The marker decides under auto; on adds the wait's result; off trusts nothing.
  EXPECT_EQ(chooseRadioSupervision(RadioSupervisionChoice::Auto, true), RadioSupervision::Reports);
  // The second argument says whether the marker was found. Without it, auto leaves supervision
  // off.
  EXPECT_EQ(chooseRadioSupervision(RadioSupervisionChoice::Auto, false), RadioSupervision::Off);
  // On without the marker falls back to the wait's result, while the next check shows that with
  // the marker it gives the same Reports as auto.
  EXPECT_EQ(chooseRadioSupervision(RadioSupervisionChoice::On, false), RadioSupervision::WaitResult);
  EXPECT_EQ(chooseRadioSupervision(RadioSupervisionChoice::On, true), RadioSupervision::Reports);
  // Off wins even when the marker is present.
  EXPECT_EQ(chooseRadioSupervision(RadioSupervisionChoice::Off, true), RadioSupervision::Off);
}

}  // namespace
