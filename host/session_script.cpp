// Session script reading; filled in by the host.
