#pragma once

// Makes the SMS windows known to the rest of the program through the window
// registry. Called once at start, from app/main.cpp.
void registerSmsWindows();
