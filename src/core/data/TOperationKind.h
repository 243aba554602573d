#pragma once

// The two kinds of operation rows: an income (a row of INCOMINGS) and an expense (a row of
// OUTCOMINGS). TRunningTotals says which table, list and running total belong to each.
enum class TOperationKind { Incoming, Outcoming };
