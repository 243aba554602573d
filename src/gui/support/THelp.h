#pragma once

class QWidget;

// Opens the help at a topic: help/topic<N>.html beside the program, or help/index.html,
// in the user's browser. Without installed help the user is told where it is missing.
void ShowHelpTopic(int topic, QWidget* parent = nullptr);
