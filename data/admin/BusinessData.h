#pragma once

#include <functional>

class Database;

// A year of a studio's business on top of a seeded large studio, for the
// analyses' benchmarks: orders of existing customers (some couples order
// twice), their deposits, payments, security deposits and refunds, other
// consumption billed and paid, six schedule entries per order with staff in
// every role, leads and the store-front staff's monthly targets. The amount
// follows the customers already in the database (one order a year for every
// eight customers); the same database always gets the same rows.
namespace BusinessData {

struct Figures
{
    int orders = 0;
    int receipts = 0;
    int otherConsumption = 0;
    int scheduleEntries = 0;
};

// Lays the business of `year` (1 January to 31 December). Employees the
// studio lacks for the roles are added; five employees become store-front
// staff (job "门市").
Figures seedYear(Database &db, int year, const std::function<void(int done, int total)> &progress = {});

} // namespace BusinessData
