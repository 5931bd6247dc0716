#pragma once
// tools/ctest-displays runs a pool of virtual displays and names its folder in QV_DISPLAY_POOL,
// where display.<i> holds each server's number. A program that needs a display takes the
// first one whose lock it can hold, waiting while all are taken, and keeps it until it ends;
// programs it starts inherit DISPLAY.

// Sets DISPLAY to a display of the pool and returns true; returns false without a pool (a
// program run by hand keeps $DISPLAY) or when the pool holds no display.
bool take_a_display_from_the_pool();
