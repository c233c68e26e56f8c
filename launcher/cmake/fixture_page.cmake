# Writes the small stand-in page that the launcher's tests embed, so that
# they do not depend on the simulator's page being built. In: OUT.
file(WRITE "${OUT}" [=[<!doctype html>
<html lang="it">
<head><meta charset="utf-8"><title>Velicora simulatore di rete</title></head>
<body>
<!-- Fixture dei test del lanciatore: non è il simulatore. -->
<p>Pagina di prova del lanciatore di Velicora: caffè, perché, città.</p>
</body>
</html>
]=])
