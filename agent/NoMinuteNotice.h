#pragma once

// A stored rule set whose time rule lets no minute through (the end of the
// time window not later than its start) keeps its user locked all day, every
// day it applies. The pass says so in the log, under the user's name, once a
// day for each such rule set (again when its times change).
namespace NoMinuteNotice {
void noteRuleSetsAllowingNoMinute();
}
