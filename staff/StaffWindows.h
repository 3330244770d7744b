#pragma once

// Registers the staff windows (employees, departments, job types,
// attendance) with the main window's commands.
void registerStaffWindows();
