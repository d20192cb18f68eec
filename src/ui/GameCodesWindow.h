#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The %codes% an announcement may carry.
class GameCodesWindow : public QDialog
{
    Q_OBJECT
public:
    explicit GameCodesWindow(QWidget *parent = nullptr);

    // The list as the box holds it, every line ending with CR LF.
    static QString codeList();

    QPlainTextEdit *txtCodes = nullptr;
    QPushButton *cmdExit = nullptr;
};
