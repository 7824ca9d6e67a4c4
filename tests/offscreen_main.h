// The entry of the test programs with windows: one QApplication for every test, offscreen
// unless a platform is named (the screenshot runs on xcb). Each such folder's main.cpp
// includes this file once.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

QtMessageHandler standardHandler = nullptr;

// The offscreen platform warns about window calls it ignores; keep the test output readable.
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith("This plugin does not support")) return;
    if (standardHandler)
        standardHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
