// The program's icon, in every size that the tray and the desktop ask for.
#pragma once

#include <QIcon>

QIcon applicationIcon();
