// The status screen for every robot under control, and how often the main loop
// redraws it. printOnTerminal (PositionController.h) draws one robot's screen; the
// main loop draws this one, which for a single robot is the same screen byte for
// byte.
#pragma once

#include <string>
#include <vector>

#include "Utility.h"

// The console the program sizes, and the screen's share of it: every screen line
// ends with CR LF, so a line on the last row would scroll the console.
const int kConsoleColumns = 100;
const int kConsoleLines = 40;
const int kStatusScreenLines = kConsoleLines - 1;

// Robot 0's four lines and its alert lines, as printOnTerminal(0) draws them; then
// one line for each further robot, each followed by its own alert lines, as far as
// kStatusScreenLines go, and one line that counts the robots left out and their
// alerts. now64 [100-ns ticks] is the instant the alerts' elapsed times are taken
// at. Like printOnTerminal it draws nothing when nothing shown has changed.
void printStatusScreen(unsigned int numRobots, ULONGLONG now64);

// Shortest time between two redraws from the main loop [ms]. A redraw held back by
// it is made when the period ends (the loop wakes for it, statusScreenMsUntilDue),
// or up to 5 ms later while a burst of tracking bytes is read, so a change is on
// screen within kStatusRedrawPeriodMs + 5 = 105 ms. Ten redraws a second are as many
// as anyone reads; a redraw per camera frame cost a quarter of the loop's CPU.
const ULONGLONG kStatusRedrawPeriodMs = 100;

// From every main loop pass: printStatusScreen once kStatusRedrawPeriodMs have passed
// since the last redraw from here, else nothing.
void statusScreenExec(unsigned int numRobots, ULONGLONG now64);
// Time from now64 until statusScreenExec should run again [ms]: when a redraw was
// held back by the rate, the end of the period; while the screen shows an alert,
// whose elapsed time counts up in tenths of a second, the next tenth; else ~0 (only
// new values, which come with a control cycle, change the screen).
ULONGLONG statusScreenMsUntilDue(ULONGLONG now64);
// printStatusScreen at once: before the screen is left (an identification writing
// its lines, the program's end), so the final state is what was shown last.
void statusScreenDrawNow(unsigned int numRobots, ULONGLONG now64);

// The tenths of a second that "%.1f" shows for ms / 1000.0. printf rounds the
// double's exact value: a half (x50 ms) goes the way the double lies from it, and an
// exact half to the even digit.
ULONGLONG tenthsShownFor(ULONGLONG ms);

// Lines shown under the first robot's alerts until replaced (an empty list: none).
void setStatusScreenNotes(const std::vector<std::string>& lines);

// One alert line of the screen: key names it for as long as it lasts
// ("tracking_lost/0"), text is the line as shown (no line end).
struct StatusAlert {
  std::string key;
  std::string text;
};
// Changes whenever an alert line of the whole screen (printStatusScreen) appears or
// clears; a line whose time or count moves on stays the same line.
unsigned long statusAlertLinesVersion();
// Every robot's alert lines at now64 (robots 0 .. numRobots - 1, the ones the screen
// leaves out too), then the run's own (radio not supervised, unsteady frames).
void statusAlerts(unsigned int numRobots, ULONGLONG now64, std::vector<StatusAlert>* alerts);
