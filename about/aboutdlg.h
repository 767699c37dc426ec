// The about box "Infos": product name, version, copyright and comment from
// the version resource, links to the maker, and a notebook of pages: the
// program's icon, live system figures with the settings file in use, and
// one page per info paragraph.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTimer;
class TSystem;

namespace Ui {
class TAboutBox;
}

// The address a link label's caption stands for: the caption itself when
// it has the web scheme, else the caption after "http://".
QString LinkHint(const QString& caption);

// The clock rate as the about box writes it: 5 significant digits, 2
// decimals, the user's decimal separator; empty when negative.
QString MhzText(double mhz);

// Free memory in megabytes, with a point and 2 decimals, and " Mb".
QString FreeMemText(uint64_t availPhysMemory, uint64_t availPageFile);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // `iniFileName`: the settings file in use, shown on page "System".
    explicit TAboutBox(const std::string& iniFileName, QWidget* parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox& form() { return *ui_; }
    TSystem* SystemCheck;
    QTimer* AboutTimer;

    // Appends a notebook page named after its index.
    QWidget* AddPage();
    // A page holding the paragraph; the paragraph that names the second web
    // site opens it when clicked.
    QLabel* AddInfoPage(const QString& text);
    void AddInfoPages(const QStringList& paragraphs);

    void FormShow();
    void FormKeyDown(int key);
    void FormKeyPress(QChar key);
    // Blocks for about 510 ms while page "System" is shown.
    void AboutTimerTimer();
    void ScrollerClick();
    void LinkLabelClick(QLabel* sender);
    void MailLabelClick();
    void IniLabelDblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void drawEnlargedIcon();
    std::vector<QWidget*> sizedToText() const;

    std::string iniFileName_;
    std::unique_ptr<Ui::TAboutBox> ui_;
};

// "&Info...": the about box, filled with the product name, the mail
// address and the info pages, shown modally and freed.
void ShowAboutBox(const std::string& iniFileName);
