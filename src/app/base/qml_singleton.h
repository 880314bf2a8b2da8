#pragma once

#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

// Hands QML the C++ instance of a service that the program (or a test) built, one per
// engine, with C++ ownership. A service type declares QML_SINGLETON and
//     static T *create(QQmlEngine *engine, QJSEngine *) { return QmlSingleton<T>::create(engine); }
// and whoever builds the engine binds the instance before loading QML.
template <typename T> class QmlSingleton
{
public:
    static void bind(QQmlEngine &engine, T &instance) { instances().insert(&engine, &instance); }
    static void unbind(QQmlEngine &engine) { instances().remove(&engine); }

    static T *create(QQmlEngine *engine)
    {
        T *instance = instances().value(engine);
        if (instance) {
            QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        }
        return instance;
    }

private:
    static QHash<QQmlEngine *, QPointer<T>> &instances()
    {
        static QHash<QQmlEngine *, QPointer<T>> map;
        return map;
    }
};
