#pragma once
// A run of the live tests in which the engine's program file is replaced
// while the engine runs, as an upgrade of its package does: the engine runs
// its processes from a copy of the program that a test removes.

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <memory>

inline constexpr const char* EngineProgramCopyVariable = "VELMORA_TEST_ENGINE_PROGRAM_COPY";

// Whether this run is the one with the engine's program copied.
inline bool EngineProgramCopied()
{
    return qEnvironmentVariableIntValue(EngineProgramCopyVariable) == 1;
}

// The copy the engine runs from, for the test to remove.
inline QString EngineProgramPath()
{
    return qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
}

// Points the engine at a copy of its program in a folder of its own, which
// is removed with the returned object; none when this is not the run for it.
inline std::unique_ptr<QTemporaryDir> CopyEngineProgram()
{
    if (!EngineProgramCopied())
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>();
    const QString program = QStringLiteral("QtWebEngineProcess");
    const QString installed = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(program);
    if (!folder->isValid() || !QFile::copy(installed, folder->filePath(program)))
        qFatal("cannot copy %s into a folder of its own", qUtf8Printable(installed));
    qputenv("QTWEBENGINEPROCESS_PATH", folder->filePath(program).toLocal8Bit());
    return folder;
}
