// The calls window's file dialogs: the choice of another calls file and the
// file to save the list to. Both take any name the user types, but refuse
// one whose folder is missing or that cannot be written, and stay open for
// another choice.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

// A file dialog named `name` (its object name) with the calls file's
// filters, ".txt" as the default suffix and `mode`, not yet shown.
QFileDialog* CallsFileDialog(QWidget* parent, const QString& name, const QString& title, QFileDialog::AcceptMode mode);

// "Textdatei (*.txt)|*.txt|Rest (*.*)" as Qt's name filters. "*.*" means
// every file, as it does where the format comes from.
QStringList nameFiltersFrom(const QString& filter);
