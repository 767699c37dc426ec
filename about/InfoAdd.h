// The paragraphs of the about box's info pages: remarks on using the
// program, one page each. A line break inside a paragraph is a single CR.
#pragma once

#include <QStringList>

class TInfoAdds : public QStringList {
public:
    TInfoAdds();
};

// The one list, unchanged for the whole run.
extern const TInfoAdds InfoAdds;
