// The program's pictures: its icon in every size that the tray and the
// desktop ask for, and the other built-in ones.
#pragma once

#include <QIcon>

QIcon applicationIcon();

// Makes the program's built-in pictures (":/icons/...") available. The
// library is static, so they are registered only on request; calling it
// again does nothing.
void registerResources();
