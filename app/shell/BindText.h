#pragma once

#include "Published.h"

#include <QString>

class FittedTextEdit;
class QLineEdit;

// A typed field writes its whole text into its published field on every keystroke, unfiltered. Only the
// user's edits write it, so showing the model's text in the field never echoes back.
void bindText(QLineEdit& edit, Published<QString>& field);
void bindText(FittedTextEdit& edit, Published<QString>& field);

// Shows the field's text as the model holds it; an unchanged text is left alone, so the cursor stays
// where the user typed.
void showText(QLineEdit& edit, const QString& text);
void showText(FittedTextEdit& edit, const QString& text);
