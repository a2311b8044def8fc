#pragma once
// Root passes every permission check on files, so tests of a refused write would prove
// nothing. While an AsOrdinaryUser lives, the calling thread works without the capability that
// overrides file permissions; it comes back afterwards. For other users it does nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        if (!Caps(SYS_capget))
            return;
        saved_[0] = data_[0];
        saved_[1] = data_[1];
        const unsigned mask = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
        data_[0].effective &= ~mask;
        lowered_ = Caps(SYS_capset);
        ok_ = lowered_;
    }
    ~AsOrdinaryUser() {
        if (lowered_) {
            data_[0] = saved_[0];
            data_[1] = saved_[1];
            Caps(SYS_capset);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // False when root could not give up the override: the permission checks then do not hold.
    bool Ok() const { return ok_; }

private:
    bool Caps(long call) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(call, &header, data_) == 0;
    }

    __user_cap_data_struct data_[2]{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
    bool ok_ = ::geteuid() != 0;
};
