// A shown window standing in for a form: the line edit a picker fills, and another one that
// holds the focus before the picker runs.
#pragma once

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

struct PickerForm {
    explicit PickerForm(const QString &value)
    {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        edit = new QLineEdit(value, &window);
        layout->addWidget(other);
        layout->addWidget(edit);
        window.show();
        other->setFocus();
    }
    QWidget window;
    QLineEdit *other = nullptr;
    QLineEdit *edit = nullptr;
};
