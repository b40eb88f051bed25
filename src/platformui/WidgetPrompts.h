#pragma once
// The prompts of the desktop: message boxes, file dialogs and modal dialogs shown
// to the user. A program with windows installs them once at start-up.
#include "platform/Prompts.h"

// Makes the widget prompts the default ones (those SetPrompts(nullptr) restores).
void UseWidgetPrompts();
