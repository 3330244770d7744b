#pragma once

// Makes the analysis windows known to the rest of the program (the customer
// workspace's field search). Called once at start, from app/main.cpp.
void registerAnalysisWindows();
