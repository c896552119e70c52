#pragma once

#include <QPlainTextEdit>

// The main text area: the text the user types, pastes and runs the engine on.
class MainTextArea : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MainTextArea(QWidget *parent = nullptr);
};
