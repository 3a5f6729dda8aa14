#pragma once

#include "services/transport/soap_fault.h"
#include "services/transport/soap_xml.h"

#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>

namespace qo {

// A fault type of a port: the local name of its detail element and the routine that raises the fault as
// that type (reading its members from the element); it always throws.
struct SoapFaultType {
    std::string_view ElementName;
    void (*Raise)(const SoapFault& fault, const pugi::xml_node& element);
};

// The Raise of a fault type E (a SoapFault that a port declares): the fault as E, with the members that the
// detail's element carries when E has a field table. The members are read leniently: a member that does not
// read keeps its default (logged), so the fault and its fault string are never lost to its detail.
template <typename E> [[noreturn]] void RaiseTyped(const SoapFault& fault, const pugi::xml_node& element) {
    E typed(fault);
    if constexpr (SoapStruct<E>) {
        ReadSoapMembersLeniently(element, typed);
    }
    throw typed;
}

// What a SOAP port type fixes for every call: its target namespace, its SOAPAction rule, its fault types,
// the operations whose answer ("return") is a secret that the log must never show, how parameters are
// qualified, and the elements that the log shows by their size only.
struct SoapPortDescriptor {
    std::string_view Namespace;
    // The SOAPAction header is this text in double quotes, followed by the operation name when
    // ActionAddsOperation is set; an empty action goes out as two double quotes.
    std::string_view Action;
    bool ActionAddsOperation = false;
    std::span<const SoapFaultType> FaultTypes;
    std::span<const std::string_view> SecretReturnOperations;
    // Parameters and their members in the port's namespace (the form of .NET-style services); otherwise
    // parameters go in no namespace.
    bool QualifiedMembers = false;
    // Elements (local names) whose content the log replaces by the size of the bytes it carries: documents
    // that travel as base64Binary and have no place in the program log.
    std::span<const std::string_view> SizeOnlyElements = {};

    std::string SoapActionHeader(std::string_view operation) const {
        std::string value = "\"" + std::string(Action);
        if (ActionAddsOperation) {
            value += operation;
        }
        return value + "\"";
    }
    bool ReturnIsSecret(std::string_view operation) const {
        for (const std::string_view name : SecretReturnOperations) {
            if (name == operation) {
                return true;
            }
        }
        return false;
    }
};

} // namespace qo
