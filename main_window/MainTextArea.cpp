#include "main_window/MainTextArea.h"

MainTextArea::MainTextArea(QWidget *parent)
    : QPlainTextEdit(parent)
{
}
