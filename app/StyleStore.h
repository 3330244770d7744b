#pragma once

#include <QString>

class QWidget;

// The ten interface styles shipped with the program (style sheets in the
// program's resources, ":/styles/style0.qss" to "style9.qss"). Applying one
// sets it on the whole application, so every open window changes at once.
namespace StyleStore {

constexpr int Count = 10;
// Controls carrying this tag keep the plain look whatever style is chosen.
constexpr int UnstyledTag = 99;

// Tags a control so that no style touches it (property "styleTag" = 99).
void leaveUnstyled(QWidget *widget);

// The style sheet text of a style; an index outside 0..9 gives style 0.
QString styleSheet(int index);
void apply(int index);
// The index last applied (-1 before any).
int current();

// The style page's choice: busy cursor, apply, store [skin] number, normal cursor.
void choose(int index);

} // namespace StyleStore
