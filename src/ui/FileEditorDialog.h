#pragma once

#include "enforce/BanExpiry.h"

#include <QDialog>
#include <QList>

class ListEditing;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// A plain editor for one list file of the working directory.
class FileEditorDialog : public QDialog
{
    Q_OBJECT
public:
    FileEditorDialog(ListEditing &lists, const BanExpiry &banExpiry, QWidget *parent = nullptr);

    // Loads FileLoc + fName and sets the caption; false when the file could not be read (the
    // fault has then been reported and the process is ending).
    bool Edit_File(const QString &fName, const QString &wTitle);

    QPlainTextEdit *txtEdit = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;
    // Under the text, for a ban list: when the ban on the entry at the cursor ends.
    QLabel *lblExpiry = nullptr;

private:
    void cmdSave_Click();
    void showExpiry();

    ListEditing &m_lists;
    const BanExpiry &m_banExpiry;
    QString m_fileName;
    QList<BanExpiry::Record> m_expiries;
};
