#pragma once

// Registers the customer workspace and the customer, classification and card
// windows with the main window's commands.
void registerCustomerWindows();
