#pragma once

#include <QCoroTask>
#include <QString>

namespace kelu::store
{

// The operating system's credential store, addressed by user name under one service name
// (the application identifier). Every call goes to the store; nothing is cached.
class CredentialStore
{
public:
    struct Result {
        enum class Status { Ok, NotFound, Error };
        Status status = Status::Ok;
        QString secret; // read: the stored secret
        QString error;  // Error: the store's own message

        bool ok() const { return status == Status::Ok; }
        bool notFound() const { return status == Status::NotFound; }
        static Result found(QString secret) { return {Status::Ok, std::move(secret), {}}; }
        static Result done() { return {Status::Ok, {}, {}}; }
        static Result missing() { return {Status::NotFound, {}, {}}; }
        static Result failure(QString text) { return {Status::Error, {}, std::move(text)}; }
    };

    virtual ~CredentialStore() = default;

    virtual QCoro::Task<Result> read(QString user) = 0;
    virtual QCoro::Task<Result> write(QString user, QString secret) = 0;
    // Removing an entry that does not exist answers NotFound; callers decide whether that
    // counts as success.
    virtual QCoro::Task<Result> remove(QString user) = 0;
};

} // namespace kelu::store
