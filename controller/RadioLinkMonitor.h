// Whether the radio link confirms the robots' commands. Every waitForUpdate of the
// controller goes through waitForUpdateChecked, which records its result; the main
// loop asks the link again whenever a robot has not been asked for a while, so a
// link that stops confirming is noticed within about half a second even while the
// control cycle itself never waits. What the program shows and says at exit comes
// from here: a stop is called done only when the link confirmed it.
#pragma once

#include "Utility.h"

// A robot whose commands have not been confirmed for longer than this counts as
// unreachable on the status screen [ms].
const ULONGLONG kRadioUnconfirmedMs = 500;
// The main loop asks the link about a robot not asked for this long [ms].
const ULONGLONG kRadioCheckPeriodMs = 250;

// Every controlled robot counts as confirmed (and asked) at now64, with no timeouts.
void resetRadioLinkMonitor(ULONGLONG now64);

// waitForUpdate(address, kUpdateWaitUs) with its result recorded: 0 when the link
// confirmed the commands given so far, 1 on a timeout.
int waitForUpdateChecked(int address);

// From the main loop: checks the link of each controlled robot not asked for
// kRadioCheckPeriodMs at now64, and stops at the first check that times out, so a
// pass waits at most kUpdateWaitUs however many robots are silent; the next call
// goes on after that robot.
void radioLinkExec(ULONGLONG now64);
// The same at the clock's now.
void radioLinkExec();

// Time from now64 until radioLinkExec has a robot to ask [ms]; 0 when one is due.
ULONGLONG radioLinkMsUntilDue(ULONGLONG now64);

// True when the commands of the controlled robot with this address have not been
// confirmed for more than kRadioUnconfirmedMs at now64; *forMs then says how long.
bool radioLinkUnconfirmed(int address, ULONGLONG now64, ULONGLONG* forMs);

// waitForUpdate timeouts of the robot with this address since the start.
unsigned int radioLinkTimeouts(int address);
