#pragma once

// Makes packages, order registration, the order list and shoot types known to the rest of the program through the window registry.
// Called once at start, from app/main.cpp.
void registerOrderWindows();
