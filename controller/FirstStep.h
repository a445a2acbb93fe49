// Stepping by robot on the corners (no slots), the robots leave their first waypoints
// together: each reaches its own and waits there until every robot has reached its
// own, so they go round a waypoint apart. Let go in the order they happened to arrive
// from a start row beside the course, two of them left one behind the other and kept
// giving way at every corner for the rest of the run. Where the course's legs cross
// there is no such hold: robots a waypoint apart reach the crossing two at a time
// whenever they left, the crossing rule orders them there, and the hold would only
// add its wait.
#pragma once

// starting[i]: robot i has not yet left its first waypoint; goesOn[i]: it may go on
// to its next one now (arrived, or no closer for the step time). While a starting
// robot may not go on, every starting robot waits (goesOn[i] cleared); once all may,
// they all go on. True when the starting robots go on in this call.
bool holdForFirstStep(const bool* starting, unsigned int robots, bool* goesOn);
