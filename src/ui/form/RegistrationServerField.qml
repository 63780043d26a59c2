ServerField {}
