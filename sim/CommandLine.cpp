#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "CourseFile.h"

namespace sim {

namespace {

// Accepts the text only when the whole of it is one decimal number: "12abc" stops at 'a' and is
// refused, and so is "0x10", which stops at 'x'. *value is written only on success.
bool parseLong(const std::string& text, long long* value) {
  if (text.empty()) return false;
  // strtoll reports overflow through errno but never clears it, so a value left by an earlier call
  // would look like a failure here.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

// The same whole-text rule as parseLong, for reals; exponents such as "1e3" are accepted.
bool parseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // "inf" and "nan" parse without setting errno, hence the isfinite test. A NaN would otherwise
  // pass the range check in Parser::real, because both of its comparisons are false for NaN.
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Walks argv once, left to right. Each next() must be followed by at most one read of the value,
// through value(), integer(), real() or flagWithoutValue(), before the next name is fetched.
// Failures store their message through fail(), and the false it returns travels up to
// parseCommandLine.
class Parser {
 public:
  // argv and error are kept as pointers, not owned, so both must outlive the parser; error must
  // not be null, as fail() writes through it.
  Parser(int argc, const char* const* argv, std::string* error)
      : argc_(argc), argv_(argv), error_(error) {}

  // Fetches the next option name; false means the arguments are used up. An argument that is no
  // option at all is returned too and is refused later by the table lookup.
  bool next(std::string* name) {
    if (index_ >= argc_) return false;
    std::string arg = argv_[index_++];
    // Forgets the previous option's inline value, so it cannot be taken for this one's.
    inlineValue_.clear();
    hasInline_ = false;
    // Only the first '=' splits, so a value may contain more of them: "--trace=a=b.csv" gives the
    // name "--trace" and the value "a=b.csv".
    const std::size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue_ = arg.substr(eq + 1);
      hasInline_ = true;
      arg = arg.substr(0, eq);
    }
    *name = arg;
    return true;
  }

  // Takes the value from "--name=value" when there was one, otherwise from the following argument,
  // which is then consumed and not seen as an option.
  bool value(const std::string& name, std::string* text) {
    // A separate flag instead of a test for empty text: "--trace=" does have a value, the empty
    // one, and must not swallow the next argument.
    if (hasInline_) {
      *text = inlineValue_;
      hasInline_ = false;
      return true;
    }
    // The following argument is taken whatever it starts with, so "--noise -1" reaches the range
    // check and gets its message instead of "needs a value".
    if (index_ >= argc_) return fail(name + " needs a value");
    *text = argv_[index_++];
    return true;
  }

  // Both limits are inclusive. *out is already overwritten when the range check fails, so it is
  // meaningful only after true.
  bool integer(const std::string& name, long long lo, long long hi, long long* out) {
    std::string text;
    if (!value(name, &text)) return false;
    if (!parseLong(text, out)) return fail(name + " needs a whole number, not '" + text + "'");
    if (*out < lo || *out > hi)
      return fail(name + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                  ", not " + text);
    return true;
  }

  bool real(const std::string& name, double lo, double hi, double* out) {
    std::string text;
    if (!value(name, &text)) return false;
    if (!parseDouble(text, out)) return fail(name + " needs a number, not '" + text + "'");
    if (*out < lo || *out > hi)
      return fail(name + " must be from " + number(lo) + " to " + number(hi) + ", not " + text);
    return true;
  }

  // Refuses "--no-view=1"; without this the inline text would be dropped silently.
  bool flagWithoutValue(const std::string& name) {
    if (hasInline_) return fail(name + " takes no value");
    return true;
  }

  // Returns false so that callers can report and leave in one statement, "return fail(...)".
  bool fail(const std::string& message) {
    *error_ = message;
    return false;
  }

 private:
  // Prints a limit for a message without trailing zeros: 0.01 becomes "0.010000" and then "0.01".
  static std::string number(double v) {
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point stopped the loop above, so zeros of the whole part survive: 10 becomes
    // "10.000000", then "10." and finally "10".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }

  int argc_;
  const char* const* argv_;
  std::string* error_;
  // Starts at 1 to skip the program name in argv[0].
  int index_ = 1;
  std::string inlineValue_;
  bool hasInline_ = false;
};

// Splits a relative gain difference evenly: the left wheel runs fast, the right slow.
void setWheelMismatch(ArenaGeometry* geometry, double mismatch) {
  // The mean gain stays 1, so the mismatch bends the path without changing the average of the two
  // gains: 0.04 gives 1.02 on the left and 0.98 on the right.
  geometry->leftWheelGain = 1.0 + mismatch / 2.0;
  geometry->rightWheelGain = 1.0 - mismatch / 2.0;
}

// Splits "X,Y,THETA" and checks that the whole robot fits inside the walls. It needs the final
// image size and scale in o, so it must run after the loop over the options. The heading has no
// range check.
bool parseStart(Parser& p, const std::string& name, const std::string& text,
                const ArenaOptions& o, StartPose* pose) {
  double v[3] = {0.0, 0.0, 0.0};
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    // Only the first two fields end at a comma. The third takes all the rest, so a fourth field as
    // in "1,2,3,4" makes the number "3,4", which parseDouble refuses.
    const std::size_t comma = k < 2 ? text.find(',', pos) : std::string::npos;
    if (k < 2 && comma == std::string::npos) return p.fail(name + " needs X,Y,THETA, not '" + text + "'");
    const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!parseDouble(part, &v[k])) return p.fail(name + " needs X,Y,THETA numbers, not '" + text + "'");
    pos = comma + 1;
  }
  // The centre must stay a radius away from each wall: with a radius of 10 px in a 640x480 image,
  // x may be 10 .. 630 and y 10 .. 470.
  const double r = o.geometry.robotRadiusPx();
  if (v[0] < r || v[0] > o.geometry.widthPx - r || v[1] < r || v[1] > o.geometry.heightPx - r)
    return p.fail(name + " puts the robot outside the arena (x " + std::to_string(static_cast<int>(r)) +
                  " .. " + std::to_string(static_cast<int>(o.geometry.widthPx - r)) + ", y " +
                  std::to_string(static_cast<int>(r)) + " .. " +
                  std::to_string(static_cast<int>(o.geometry.heightPx - r)) + "): '" + text + "'");
  *pose = StartPose{v[0], v[1], v[2]};
  return true;
}

// "WxH": the camera image [px], each side 100 .. 10000.
bool parseImage(Parser& p, const std::string& name, const std::string& text, ArenaGeometry* geometry) {
  // Splits at the first 'x'; in "640x480x2" the second part is "480x2", which parseLong refuses.
  const std::size_t x = text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !parseLong(text.substr(0, x), &w) || !parseLong(text.substr(x + 1), &h) ||
      w < 100 || h < 100 || w > 10000 || h > 10000)
    return p.fail(name + " needs WxH, each 100 .. 10000 pixels (e.g. 640x480), not '" + text + "'");
  // Written only after both sides have passed, so a refused size leaves the geometry unchanged;
  // the range makes the casts lossless.
  geometry->widthPx = static_cast<int>(w);
  geometry->heightPx = static_cast<int>(h);
  return true;
}

// A dotted-decimal IPv4 address: four numbers 0 .. 255.
bool isIpv4Address(const std::string& text) {
  // Start of the current field. The first three fields end at a dot and the last takes the rest,
  // so a fifth number leaves a dot in that field and fails the digits test.
  std::size_t from = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.', from);
    // The tests below depend on their order: stoi throws on text without digits or on overflow,
    // and it is reached only with one to three digits.
    const std::string field = text.substr(from, part < 3 ? dot - from : std::string::npos);
    if ((part < 3 && dot == std::string::npos) || field.empty() || field.size() > 3 ||
        field.find_first_not_of("0123456789") != std::string::npos || std::stoi(field) > 255)
      return false;
    from = dot + 1;
  }
  return true;
}

// Identification takes the particle whose x sweeps more than this while its robot
// spins on the spot [px]; the back light sweeps the robot's diameter.
constexpr double kIdentificationSweepPx = 15.0;

// What the options set beyond ArenaOptions itself: the texts checked once the whole
// line is read (the start pose against the image, the course file).
struct Pending {
  // Begins as a copy of the caller's options, which therefore supply the value of each option not
  // given.
  ArenaOptions o;
  bool startGiven = false;
  std::string startText;
  // Empty means that no file was given; this works because an empty file name is refused for
  // options of kind file.
  std::string waypointFile;
};

// One option: its name, the kind and range of its value, and what it sets. A flag
// takes no value; an integer or real must lie in lo .. hi; a text is handed over as
// written (empty refused when it names a file) and its setter may refuse it.
struct OptionRow {
  // The kind decides which Parser method reads the value and which of n, d and text the setter
  // gets filled; the other two arrive as zero or empty.
  enum class Kind { flag, integer, real, text, file };
  const char* name;
  Kind kind;
  // Limits for integers are stored as doubles too and cast back when used. The limits in the table
  // are whole numbers far below 2^53, so nothing is rounded.
  double lo;
  double hi;
  // Sets the option from its parsed value (n for integers, d for reals, text for
  // texts and files); false after p.fail() when the value is not acceptable.
  bool (*apply)(Parser& p, const std::string& name, Pending& s, long long n, double d, const std::string& text);
};

using K = OptionRow::Kind;
// Leaves room above the first address for the robots that follow it, so the last address still
// fits in an int even with kMaxRobots robots.
const double kMaxAddress = static_cast<double>(std::numeric_limits<int>::max() - kMaxRobots);

const OptionRow kOptions[] = {
    {"--port", K::integer, 0, 65535,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.trackingPort = static_cast<std::uint16_t>(n);
       return true;
     }},
    {"--radio-port", K::integer, 1, 65535,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.radioPort = static_cast<std::uint16_t>(n);
       return true;
     }},
    {"--view-port", K::integer, 0, 65535,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.viewPort = static_cast<std::uint16_t>(n);
       // Tells a requested port from the default one: a taken default port only costs the view, a
       // taken requested port stops the start.
       s.o.viewPortGiven = true;
       // Asking for a port also switches the view on, so "--no-view --view-port 9000" shows it,
       // while the reverse order does not.
       s.o.liveView = true;
       return true;
     }},
    {"--no-view", K::flag, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string&) {
       s.o.liveView = false;
       return true;
     }},
    {"--robots", K::integer, 1, kMaxRobots,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.robots = static_cast<int>(n);
       return true;
     }},
    {"--address", K::integer, 1, kMaxAddress,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.firstAddress = static_cast<int>(n);
       return true;
     }},
    {"--start", K::text, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string& text) {
       // Checked against the image once the whole line is read.
       s.startText = text;
       // Records that a start was given, so that even an empty text is parsed and refused instead
       // of falling back to the default.
       s.startGiven = true;
       return true;
     }},
    {"--image", K::text, 0, 0,
     [](Parser& p, const std::string& name, Pending& s, long long, double, const std::string& text) {
       return parseImage(p, name, text, &s.o.geometry);
     }},
    {"--scale", K::real, 0.01, 10.0,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       s.o.geometry.cmPerPx = d;
       return true;
     }},
    {"--waypoints", K::file, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string& text) {
       s.waypointFile = text;
       return true;
     }},
    {"--reach", K::real, 1.0, 1000.0,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       s.o.geometry.course.reachPx = d;
       return true;
     }},
    {"--bind", K::text, 0, 0,
     [](Parser& p, const std::string& name, Pending& s, long long, double, const std::string& text) {
       if (!isIpv4Address(text))
         return p.fail(name + " needs an IPv4 address such as 0.0.0.0 or 192.168.1.10, not '" + text + "'");
       s.o.bindAddress = text;
       return true;
     }},
    {"--fps", K::integer, 1, kMaxFps,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.fps = static_cast<int>(n);
       return true;
     }},
    {"--seed", K::integer, 0, 4294967295.0,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.seed = static_cast<std::uint32_t>(n);
       return true;
     }},
    {"--noise", K::real, 0.0, 20.0,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       s.o.tracker.noiseSigmaPx = d;
       return true;
     }},
    {"--latency", K::integer, 0, 30,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.tracker.latencyFrames = static_cast<int>(n);
       return true;
     }},
    {"--drop", K::real, 0.0, 0.9,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       s.o.tracker.dropProbability = d;
       return true;
     }},
    {"--reflection", K::flag, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string&) {
       s.o.tracker.reflection = true;
       return true;
     }},
    {"--moving-reflection", K::flag, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string&) {
       s.o.tracker.movingReflection = true;
       return true;
     }},
    {"--extra-particles", K::integer, 0, kMaxExtraParticles,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.tracker.extraParticles = static_cast<int>(n);
       return true;
     }},
    {"--wheel-mismatch", K::real, 0.0, 0.5,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       setWheelMismatch(&s.o.geometry, d);
       return true;
     }},
    {"--radio-loss", K::real, 0.0, 0.9,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       s.o.radioLossProbability = d;
       return true;
     }},
    {"--realistic", K::flag, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string&) {
       // A preset written over the single fields, so its place on the line counts: "--realistic
       // --noise 2" keeps noise 2, while "--noise 2 --realistic" ends with the preset's noise.
       s.o.tracker.noiseSigmaPx = kRealisticNoisePx;
       s.o.tracker.latencyFrames = kRealisticLatencyFrames;
       s.o.tracker.dropProbability = kRealisticDropProbability;
       s.o.tracker.reflection = true;
       setWheelMismatch(&s.o.geometry, kRealisticWheelMismatch);
       s.o.radioLossProbability = kRealisticRadioLoss;
       return true;
     }},
    {"--trace", K::file, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string& text) {
       s.o.tracePath = text;
       return true;
     }},
    {"--svg", K::file, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string& text) {
       s.o.svgPath = text;
       return true;
     }},
    {"--latency-csv", K::file, 0, 0,
     [](Parser&, const std::string&, Pending& s, long long, double, const std::string& text) {
       s.o.latencyCsvPath = text;
       return true;
     }},
    {"--duration", K::real, 0.001, 1e7,
     [](Parser&, const std::string&, Pending& s, long long, double d, const std::string&) {
       s.o.durationS = d;
       return true;
     }},
    {"--expect-laps", K::integer, 0, 1000000,
     [](Parser&, const std::string&, Pending& s, long long n, double, const std::string&) {
       s.o.expectLaps = static_cast<int>(n);
       return true;
     }},
};

// Names must match exactly; abbreviations are not recognised. Null means unknown, and otherwise
// the pointer is into the static table and stays valid.
const OptionRow* findOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Reads the option's value as its row says and hands it to the row's setter.
bool applyOption(Parser& p, const OptionRow& row, const std::string& name, Pending& s) {
  long long n = 0;
  double d = 0.0;
  std::string text;
  switch (row.kind) {
    case K::flag:
      if (!p.flagWithoutValue(name)) return false;
      break;
    case K::integer:
      if (!p.integer(name, static_cast<long long>(row.lo), static_cast<long long>(row.hi), &n)) return false;
      break;
    case K::real:
      if (!p.real(name, row.lo, row.hi, &d)) return false;
      break;
    case K::text:
      if (!p.value(name, &text)) return false;
      break;
    case K::file:
      if (!p.value(name, &text)) return false;
      // Catches "--svg=" and an empty argument, which value() passes on as valid text.
      if (text.empty()) return p.fail(name + " needs a file name");
      break;
  }
  // Reached only with a value that has passed the checks for its kind; texts can still be refused
  // by their setter.
  return row.apply(p, name, s, n, d, text);
}

// The course as the usage writes it: "x,y x,y ...", and its reach.
std::string courseText(const Course& course) {
  std::string text;
  for (const Waypoint& w : course.waypoints) {
    text += (text.empty() ? "" : " ") + std::to_string(w.xPx) + "," + std::to_string(w.yPx);
  }
  return text;
}

std::string reachText(const Course& course) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", course.reachPx);
  return text;
}

}  // namespace

std::string usageText() {
  return "usage: arena-sim [options]\n"
         "Simulated arena: serves the tracking stream on TCP 127.0.0.1 and answers the\n"
         "simulated radio library for its robots.\n"
         "  --port N            tracking server TCP port (default 3000; 0 picks a free one)\n"
         "  --radio-port N      radio link UDP port (default 3001)\n"
         "  --view-port N       live view on http://127.0.0.1:N/ (default 8080; 0 picks a\n"
         "                      free one); when the default port is taken, arena-sim runs\n"
         "                      without the view, when the given one is, it cannot start\n"
         "  --no-view           no live view\n"
         "  --robots N          number of robots, 1 .. 100 (default 1)\n"
         "  --address A         radio address of robot 1; the others follow (default 3456)\n"
         "  --start X,Y,THETA   start pose of robot 1 [px, px, deg] (default 320,250,0 in\n"
         "                      a 640x480 image, the same place in another)\n"
         "  --image WxH         camera image in pixels (default 640x480)\n"
         "  --scale CM_PER_PX   image scale (default 0.225: the 4.5 cm robot is 20 px);\n"
         "                      the robot must be more than 15 px across\n"
         "  --waypoints FILE    the course: the controller's waypoint file (default the\n"
         "                      rectangle " + courseText(Course{}) + ")\n"
         "  --reach PX          distance at which a waypoint is reached (default " + reachText(Course{}) + ")\n"
         "  --bind ADDR         IPv4 address the tracking server listens on (default\n"
         "                      127.0.0.1; 0.0.0.0 for every interface)\n"
         "  --fps N             camera frames per second, 1 .. 500 (default 30)\n"
         "  --seed N            seed of every random option (default 1)\n"
         "  --noise PX          position noise, standard deviation in pixels\n"
         "  --latency FRAMES    whole frames between capture and sending\n"
         "  --drop P            probability that a frame is dropped, 0 .. 0.9\n"
         "  --reflection        a spurious particle once the robots were seen\n"
         "  --moving-reflection a reflection of the first robot's light that moves with it,\n"
         "                      mirrored in the image's horizontal centre line, under the\n"
         "                      particle id above all others\n"
         "  --extra-particles N still particles that are no robot, 0 .. 1000 (default 0);\n"
         "                      their ids follow the robots'\n"
         "  --wheel-mismatch F  relative gain difference of the wheels, 0 .. 0.5\n"
         "  --radio-loss P      probability that a radio datagram is lost, 0 .. 0.9\n"
         "  --realistic         all of the above at once (noise 0.5, latency 1, drop 0.03,\n"
         "                      reflection, mismatch 0.04, radio loss 0.02); later options\n"
         "                      override single values\n"
         "  --trace FILE        per-frame CSV trace (default arena-trace.csv)\n"
         "  --svg FILE          picture of the paths at exit (default arena-trace.svg)\n"
         "  --latency-csv FILE  per-frame timing of the controller's reaction\n"
         "  --duration S        end by itself after S seconds\n"
         "  --expect-laps N     exit status 3 when a robot completed fewer laps\n"
         "  --help              this text\n"
         "  --version           arena-sim's version\n"
         "SIGINT or SIGTERM ends the run: trace and picture are written and the verdict\n"
         "printed. Exit status: 0 done, 1 cannot start (port in use, file), 2 bad\n"
         "command line, 3 fewer laps than expected.\n";
}

CommandLineResult parseCommandLine(int argc, const char* const* argv, ArenaOptions* options,
                                   std::string* error) {
  Pending s;
  s.o = *options;
  ArenaOptions& o = s.o;
  Parser p(argc, argv, error);
  std::string name;
  while (p.next(&name)) {
    if (name == "--help" || name == "-h") return CommandLineResult::help;
    if (name == "--version") return CommandLineResult::version;
    const OptionRow* row = findOption(name);
    if (row == nullptr) {
      p.fail("unknown option '" + name + "' (see --help)");
      return CommandLineResult::error;
    }
    if (!applyOption(p, *row, name, s)) return CommandLineResult::error;
  }
  const double diameterPx = 2.0 * o.geometry.robotRadiusPx();
  if (diameterPx <= kIdentificationSweepPx) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "--scale %g: the %g cm robot would be %.1f px across, and identification needs its back "
                  "light to sweep more than %g px (a scale below %g cm/px)",
                  o.geometry.cmPerPx, o.geometry.robotDiameterCm, diameterPx, kIdentificationSweepPx,
                  o.geometry.robotDiameterCm / kIdentificationSweepPx);
    *error = text;
    return CommandLineResult::error;
  }
  if (!s.waypointFile.empty() &&
      !readWaypointFile(s.waypointFile, o.geometry.widthPx, o.geometry.heightPx, &o.geometry.course.waypoints, error))
    return CommandLineResult::error;
  for (const Waypoint& w : o.geometry.course.waypoints) {
    if (w.xPx >= o.geometry.widthPx || w.yPx >= o.geometry.heightPx) {
      *error = "--image " + std::to_string(o.geometry.widthPx) + "x" + std::to_string(o.geometry.heightPx) +
               ": the default waypoint (" + std::to_string(w.xPx) + ", " + std::to_string(w.yPx) +
               ") lies outside it; give the course with --waypoints FILE";
      return CommandLineResult::error;
    }
  }
  if (s.startGiven) {
    StartPose start;
    if (!parseStart(p, "--start", s.startText, o, &start)) return CommandLineResult::error;
    o.start = start;
  } else {
    // The default start's place in the default image, in any other.
    const ArenaOptions defaults;
    o.start.xPx = defaults.start.xPx * o.geometry.widthPx / defaults.geometry.widthPx;
    o.start.yPx = defaults.start.yPx * o.geometry.heightPx / defaults.geometry.heightPx;
  }
  if (o.trackingPort != 0 && o.trackingPort == o.radioPort) {
    *error = "--port and --radio-port must differ";
    return CommandLineResult::error;
  }
  if (o.liveView && o.viewPort != 0 && o.viewPort == o.trackingPort) {
    *error = "--view-port and --port must differ";
    return CommandLineResult::error;
  }
  *options = o;
  return CommandLineResult::run;
}

}  // namespace sim
