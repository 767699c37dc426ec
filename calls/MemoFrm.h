// The calls window: the calls file as a list in which received lines appear
// live, the choice of another calls file, copy and save, and the command
// line whose strings go into the calls file, the list and the device. A
// line's tooltip names the callers the core's phone book knows for its
// numbers. At most one exists; it frees itself when closed.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QCloseEvent;
class QFileDialog;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;
class QToolButton;
class TFindRow;
class TLoggerCore;
class TXMemo;
struct DrawnLayoutOptions;

namespace Ui {
class TMemoForm;
}

class TMemoForm : public QWidget {
    Q_OBJECT
public:
    // Commands go through `core`: into its calls file and out of its port.
    // The window shows the calls file the core's settings name, and keeps
    // its placement there when closed.
    explicit TMemoForm(TLoggerCore& core);
    // Runs FormDestroy.
    ~TMemoForm() override;

    // Without a notification area the program's other commands ("Einstellungen...",
    // "Info...", "Hilfe", "Beenden") are offered by a menu button beside
    // "Schließen".
    void SetProgramMenu(QMenu* menu);

    // The stored placement, where set, and the list's font.
    void ApplyStoredPlacement();
    void ApplyFont();

    // A received line, at the end of the list.
    void AddLine(const std::string& line);

    void FormShow();
    void FormClose();
    void FormDestroy();
    void CallsFileBtnClick();
    void CopyBtnClick();
    void SaveAsBtnClick();
    void CloseBtnClick();
    // True when the key was the Return and has been used up.
    bool InputEditKeyPress(QChar key);

    QFrame* TopPanel;
    QToolButton* CallsFileBtn;
    QLineEdit* CallsFileEdit;
    TXMemo* CallsMemo;
    QFrame* InputPanel;
    QLineEdit* InputEdit;
    QFrame* BottomPanel;
    QPushButton* CloseBtn;  // Return presses it while it has the focus
    QPushButton* MenuBtn;   // shown only without a notification area
    // Ctrl+F, F3, Shift+F3: finding in the list.
    TFindRow* FindRow;
    QToolButton* CopyBtn;
    QToolButton* SaveAsBtn;
    // Built on first use: they take longer to build than the rest.
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveDialog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPictures();
    void layOutPanels();
    void TopPanelResize();
    void InputPanelResize();
    void BottomPanelResize();
    void layOutPanel(QFrame* panel, DrawnLayoutOptions options);
    QFileDialog& openDialog();
    QFileDialog& saveDialog();
    void bindHandlers();
    void bindFindKeys();

    TLoggerCore& core_;
    std::unique_ptr<Ui::TMemoForm> ui_;
};
