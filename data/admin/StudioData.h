#pragma once

#include "PasswordHash.h"

#include <functional>

class Database;

// Content for new studio databases, written by the admin tool.
namespace StudioData {

// The password every operator of the demo studio logs in with (the built-in
// one, changed at each operator's first login).
constexpr const char *DemoPassword = PasswordHash::BuiltIn;

// A small believable studio: staff and operator accounts, lists, packages,
// couples, leads, orders with their money and schedule, SMS, templates.
// Dates are laid around today so that reminders and schedules show entries.
void createDemo(Database &db);

// A large studio for benchmarks: `customers` customer rows as couples (groom
// and bride share a card), one order per couple with its details, owed
// charge, three receipts and six schedule entries. The same count always
// gives the same rows (dates are laid from a fixed day).
void seed(Database &db, int customers, const std::function<void(int done, int total)> &progress = {});

} // namespace StudioData
