#pragma once

#include <QString>

#include <optional>

// Evaluates a typed arithmetic expression such as "12,5 * 3 + (10 - 2) / 4": numbers with a
// comma or a full stop, + - * / (also × ÷ −), parentheses, unary minus, blanks. Nothing
// when the text is not a well-formed expression or divides by zero.
std::optional<double> EvaluateArithmetic(const QString& expression);
