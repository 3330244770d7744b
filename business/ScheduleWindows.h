#pragma once

// Makes the service arrangement and the schedule table known to the rest of the program through the window registry.
// Called once at start, from app/main.cpp.
void registerScheduleWindows();
