#pragma once
// What /proc tells this process about another one: enough to print the
// chain of processes from the engine's renderer up to the program.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <string>

// A process as /proc shows it to this one.
struct ProcessFacts {
    qint64 Pid = 0;
    qint64 Parent = 0;
    QByteArray Name;
    QByteArray Type;      // the engine's --type= switch (a renderer keeps its zygote's)
    QList<qint64> NsPids;  // its id in each pid namespace, this one's first
    QByteArray UidMap;    // tells its user namespace apart

    static ProcessFacts Of(qint64 pid)
    {
        ProcessFacts facts;
        facts.Pid = pid;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                const QByteArray value = line.mid(line.indexOf(':') + 1).simplified();
                if (line.startsWith("Name:"))
                    facts.Name = value;
                else if (line.startsWith("PPid:"))
                    facts.Parent = value.toLongLong();
                else if (line.startsWith("NSpid:"))
                    for (const QByteArray& id : value.split(' '))
                        facts.NsPids << id.toLongLong();
            }
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly))
            for (const QByteArray& argument : cmdline.readAll().split('\0'))
                if (argument.startsWith("--type="))
                    facts.Type = argument.mid(7);
        QFile uidMap(QStringLiteral("/proc/%1/uid_map").arg(pid));
        if (uidMap.open(QIODevice::ReadOnly))
            facts.UidMap = uidMap.readAll().simplified();
        return facts;
    }

    std::string Line() const
    {
        QStringList ids;
        for (qint64 id : NsPids)
            ids << QString::number(id);
        return QStringLiteral("pid %1 %2 %3 (ids by pid namespace: %4; uid map: %5)")
            .arg(Pid)
            .arg(QString::fromUtf8(Name), Type.isEmpty() ? QString() : "--type=" + QString::fromUtf8(Type),
                 ids.join(' '), QString::fromUtf8(UidMap))
            .toStdString();
    }
};
