#pragma once

// Makes the cashier, charge items, the receipt journal and other consumption known to the rest of the program through the window registry.
// Called once at start, from app/main.cpp.
void registerCashierWindows();
