#pragma once
// Root passes every permission check on files, so tests of a refused write would prove
// nothing. While an AsOrdinaryUser lives, the calling thread works without the capability that
// overrides file permissions; it comes back afterwards. For other users it does nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While a DroppedCapabilities lives, the calling thread works without the capabilities in
// `mask` (bits of CAP_* numbers below 32); they come back afterwards. For other users than
// root it does nothing, as they do not hold them.
class DroppedCapabilities {
public:
    explicit DroppedCapabilities(unsigned mask) {
        if (::geteuid() != 0)
            return;
        if (!Caps(SYS_capget))
            return;
        saved_[0] = data_[0];
        saved_[1] = data_[1];
        data_[0].effective &= ~mask;
        lowered_ = Caps(SYS_capset);
        ok_ = lowered_;
    }
    ~DroppedCapabilities() {
        if (lowered_) {
            data_[0] = saved_[0];
            data_[1] = saved_[1];
            Caps(SYS_capset);
        }
    }
    DroppedCapabilities(const DroppedCapabilities&) = delete;
    DroppedCapabilities& operator=(const DroppedCapabilities&) = delete;

    // False when root could not give them up: the checks they override then do not hold.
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

class AsOrdinaryUser : public DroppedCapabilities {
public:
    AsOrdinaryUser() : DroppedCapabilities(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH) {}
};
