#pragma once
// The factory of one kind of flight procedure, owned by the procedure manager after registration.

namespace altivue {

class IProcedureFactory {
public:
    virtual ~IProcedureFactory() = default;
};

}  // namespace altivue
