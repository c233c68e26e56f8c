// Generated from the op table (api/api.cpp) by page/apigen.mjs: do not edit.

export type AclView = {
  lists: {
    name: string;
    std: boolean;
    miss: number;
    rules: {
      text: string;
      hits: number;
    }[];
  }[];
  bind: {
    [k: string]: any;
  };
  bindable: string[];
  defList: string;
};

export type AnaRow = {
  n: number;
  key: string;
  no: number;
  t: number;
  len: number;
  cols: Cols;
  sim: boolean;
  marked: boolean;
  drop?: string;
  conv: string;
  pf: string;
  tcp: boolean;
  sn?: string;
  dn?: string;
};

export type Cfg = {
  hostname: string;
  ifs: {
    [k: string]: any;
  };
  [k: string]: any;
};

export type Cols = {
  src: string;
  dst: string;
  proto: string;
  info: string;
};

export type DevItem = 'pannello' | 'term' | 'config' | 'risorse' | 'browser' | 'posta' | 'cable' | 'ping' | 'anaDev' | 'anaCell' | 'radio' | 'off' | 'on' | 'restart' | 'fault' | 'rename' | 'duplicate' | 'copy' | 'remove' | 'sep';

export type Device = {
  id: number;
  type: string;
  x: number;
  y: number;
  cfg: Cfg;
  kind: string;
  vendor: string;
  os?: string;
  ports: string[];
  macs: {
    [k: string]: string;
  };
  ttl: number;
  powered: boolean;
  diag: string[];
  upT: number;
  arp: {
    ip: string;
    mac: string;
    ifn: string;
  }[];
  mac: {
    vlan: number;
    mac: string;
    port: string;
  }[];
  blocked: string[];
  leases: {
    mac: string;
    ip: string;
  }[];
  io: {
    rx: number;
    tx: number;
    rxw: number;
    txw: number;
  };
  notices: {
    t: number;
    text: string;
  }[];
  spec?: SpecRow[];
  canEditPorts: boolean;
  routes: {
    type: string;
    net: string;
    len: number;
    gw: string | null;
    ifn: string;
    metric?: number;
  }[];
  dh: any;
  tcp: any[];
  stp?: any;
  chan?: any;
  chanInfo?: any[];
  errdis?: any[];
  psecSt?: any;
  psec?: any;
  pio?: any;
  collN?: number;
  cd?: any;
  radios?: any[];
  radio?: any;
  natt?: any;
  fwst?: any[];
  rip?: any[];
  ospfNbrs?: any[];
  lsdb?: any[];
  ospfRoutes?: any[];
  rid?: string;
  dnsCache?: {
    type: string;
    name: string;
    value: string;
    t: number;
    left: number;
  }[];
};

export type DeviceType = {
  key: string;
  kind: string;
  vendor: string;
  brand: string;
  pre: string;
  ports: string[];
  [k: string]: any;
};

export type Frame = {
  type: string;
  src: string;
  dst: string;
  vlan?: number;
  hops?: number;
  proto: string;
  info: string;
};

export type Ftpd = {
  on: boolean;
  anon: boolean;
  users: string;
  tree: string;
  free: string;
  capacity: string;
};

export type FwView = {
  def: string;
  rules: {
    act: string;
    proto: string;
    hits: number;
    off: boolean;
    [k: string]: any;
  }[];
  zones: {
    [k: string]: string;
  };
  strict: boolean;
  disabled: boolean;
  live: number;
};

export type Goal = {
  kind: string;
  text: string;
  [k: string]: any;
};

export type GoalArg = 'dev' | 'ifn' | 'port' | 'net' | 'target' | 'peer' | 'vlan' | 'via' | 'flag' | 'text' | 'ip' | 'tcpPort' | 'url' | 'proto';

export type GoalResult = {
  at: number;
  kind: string;
  text: string;
  met: boolean;
  why: string;
};

export type Judged = {
  results: GoalResult[];
  met: number;
  total: number;
  progress: string;
};

export type L3View = {
  on: boolean;
  can: boolean;
  svis: {
    ifn: string;
    vlan: number;
    [k: string]: any;
  }[];
  routes: {
    net: string;
    gw: string;
  }[];
};

export type Lamp = {
  lamp: LampKind;
  tip: string;
  diag: string[];
};

export type LampKind = 'fault' | 'off' | 'warn' | 'ok';

export type Link = {
  id: number;
  a: {
    dev: number;
    port: string;
  };
  b: {
    dev: number;
    port: string;
  };
  [k: string]: any;
};

export type LinkEnd = {
  dev: number;
  name: string;
  port: string;
  short: string;
};

export type Mailc = {
  addr: string;
  user: string;
  pass: string;
  smtp: string;
  incoming: string;
  proto: string;
  [k: string]: any;
};

export type NatView = {
  out: any[];
  ins: string[];
  mode: string | null;
  acl: string | null;
  pool: any;
  stat: any[];
  fwd: any[];
  recent: any[];
  home: boolean;
  fail: number;
};

export type Note = {
  id: number;
  kind: 'label' | 'box' | 'shape';
  x: number;
  y: number;
  w: number;
  h: number;
  text: string;
  color: string;
  front: boolean;
  shape?: string;
  rot?: number;
  group?: boolean;
  bg?: string;
  [k: string]: any;
};

export type PingResult = {
  sent: number;
  received: number;
  replies: {
    seq: number;
    from?: string;
    ttl?: number;
    ms?: number;
    err?: string;
  }[];
};

export type Pos = {
  id: number;
  x: number;
  y: number;
};

export type Project = {
  app: string;
  v: number;
  nextId: number;
  devs: {
    id: number;
    type: string;
    x: number;
    y: number;
    cfg: Cfg;
    [k: string]: any;
  }[];
  links: Link[];
  notes: Note[];
  [k: string]: any;
};

export type ProtoShare = {
  name: string;
  frames: number;
  bytes: number;
  vol: string;
  pct: number;
  share: string;
  kids: ProtoShare[];
};

export type SpecForm = {
  key: string;
  label: string;
  value: string;
  choices: [string, string][];
}[];

export type SpecRow = {
  label: string;
  shown: string;
  key: string;
};

export type Tab = 'pannello' | 'config' | 'term' | 'cheat' | 'browser' | 'posta';

export type TermOut = {
  out: string;
  prompt: string;
  busy: boolean;
  secret: boolean;
};

export type Told = {
  id: number;
  message: string;
  bad: boolean;
};

export type TraceResult = {
  hops: {
    hop: number;
    timeout?: boolean;
    from?: string;
    ms?: number;
    unreach?: boolean;
  }[];
};

export type TreeRow = {
  label: string;
  off: number;
  len: number;
  kids?: TreeRow[];
};

export type UnState = {
  undo: boolean;
  redo: boolean;
};

export interface Requests {
  reset: {};
  catalogue: {};
  addDevice: {
    type: string;
    x: number;
    y: number;
    spec?: {
      [k: string]: string;
    } | null;
    hw?: {
      [k: string]: string;
    } | null;
  };
  removeDevice: {
    id: number;
  };
  connect: {
    a: number;
    pa: string;
    b: number;
    pb: string;
    media?: 'fiber' | 'cross' | '';
  };
  removeLink: {
    id: number;
  };
  rename: {
    id: number;
    name: string;
  };
  power: {
    id: number;
    on: boolean;
    fault?: boolean;
  };
  device: {
    id: number;
  };
  devices: {};
  links: {};
  advance: {
    ms?: number;
    frame?: boolean;
    elapsed?: number;
    running?: boolean;
    speed?: number;
    stepTo?: number;
    stepSpan?: number;
  };
  stepTarget: {};
  events: {
    since?: number;
  };
  captures: {
    since?: number;
  };
  flights: {};
  spec: {
    id: number;
    spec?: {
      [k: string]: string;
    } | null;
  };
  hw: {
    id: number;
    hw?: {
      [k: string]: string;
    } | null;
  };
  placeForm: {
    type: string;
  };
  addPort: {
    id: number;
  };
  removePort: {
    id: number;
    port: string;
  };
  options: {
    loss?: boolean;
    cable?: boolean;
    coll?: boolean;
    logRouting?: boolean;
  };
  ping: {
    id: number;
    dst: string;
    count?: number;
    size?: number;
  };
  traceroute: {
    id: number;
    dst: string;
  };
  httpGet: {
    id: number;
    url: string;
    method?: string;
    body?: string;
    user?: string;
    pass?: string;
  };
  job: {
    job: number;
  };
  cancel: {
    job: number;
  };
  dhcpRenew: {
    id: number;
    ifn?: string;
  };
  send: {
    id: number;
    port: string;
    frame: any;
  };
  setLoss: {
    link: number;
    pct: number | null;
  };
  media: {
    link: number;
    media: string;
  };
  psecReset: {
    id: number;
    port: string;
  };
  cfg: {
    id: number;
    path: (string | number)[];
    value?: any;
  };
  serialize: {};
  load: {
    record: any;
  };
  fileText: {
    kind?: 'progetto' | 'cablaggio';
    salvato: string;
  };
  read: {
    text: string;
    name?: string;
  };
  check: {
    text: string;
    name?: string;
  };
  open: {
    text: string;
    name?: string;
    accept?: boolean;
    now?: string;
    tz?: number;
  };
  canon: {
    value: any;
  };
  sum: {
    value: any;
  };
  verCmp: {
    a?: string;
    b?: string;
  };
  editorInfo: {};
  example: {};
  hasWork: {
    text: string;
  };
  notes: {};
  noteAdd: {
    kind: string;
    x: number;
    y: number;
    shape?: string;
    text?: string;
  };
  noteSet: {
    id: number;
    [k: string]: any;
  };
  noteRemove: {
    id: number;
  };
  noteDup: {
    id: number;
  };
  noteRotate: {
    id: number;
    deg: number;
    shift?: boolean;
  };
  groupItems: {
    id: number;
  };
  groupSel: {
    devs?: number[];
  };
  groupMake: {
    id: number;
  };
  groupDelete: {
    id: number;
    content?: boolean;
  };
  dragSet: {
    devs?: number[];
    notes?: number[];
    alt?: boolean;
  };
  placeItems: {
    devs?: Pos[];
    notes?: Pos[];
    done?: boolean;
  };
  align: {
    axis: string;
    devs?: number[];
    notes?: number[];
  };
  duplicate: {
    id: number;
  };
  removeItems: {
    links?: number[];
    notes?: number[];
    devs?: number[];
  };
  tidy: {
    labels?: any;
  };
  tidyUndo: {
    before: Pos[];
    after: Pos[];
  };
  portMenu: {
    id: number;
    kind?: string;
    media?: string;
    from?: number;
  };
  cableFirst: {
    id: number;
    port: string;
    kind?: string;
    media?: string;
  };
  cable: {
    a: number;
    b: number;
    pa: string;
    pb: string;
    kind?: string;
    media?: string;
  };
  linkInfo: {
    id: number;
  };
  linkCross: {
    id: number;
    cross: boolean;
  };
  tableInfo: {};
  ifaces: {
    id: number;
  };
  pdu: {
    n?: number;
    flight?: number;
  };
  term: {
    line: string;
    id: number;
  };
  termState: {
    id: number;
    open?: boolean;
  };
  termKey: {
    key: string;
    id: number;
  };
  termRestore: {
    buf: string;
    hist: string[];
    type?: string;
    id: number;
  };
  cheat: {
    id: number;
  };
  script: {
    lines: string[];
    id: number;
  };
  realTime: {
    ms: number;
  };
  inspect: {
    id: number;
  };
  devViews: {
    id: number;
  };
  hostForm: {
    id: number;
    dhcp?: boolean;
    ip?: string;
    mask?: string;
    gw?: string;
    dns?: string;
  };
  ifForm: {
    id: number;
    port: string;
    ip?: string;
    mask?: string;
    up?: boolean;
  };
  swPortForm: {
    id: number;
    port: string;
    mode: string;
    vlan?: string;
    trunk?: string;
  };
  vlanForm: {
    id: number;
    vid?: string;
    remove?: boolean;
    name?: string;
  };
  stpForm: {
    id: number;
    prio?: string;
  };
  psecForm: {
    id: number;
    port: string;
    on: boolean;
    max?: string;
    viol?: string;
  };
  routeForm: {
    id: number;
    net?: string;
    mask?: string;
    gw?: string;
    remove?: boolean;
  };
  dhcpdForm: {
    id: number;
    on: boolean;
    start?: string;
    count?: string;
    gw?: string;
    dns?: string;
    relay?: string;
  };
  unBegin: {
    now: number;
    own?: boolean;
    repeat?: boolean;
  };
  unInput: {
    now: number;
  };
  unTouch: {
    now: number;
  };
  unState: {};
  unReset: {};
  unUndo: {};
  unRedo: {};
  clipCopy: {
    view: 'tav' | 'rk' | 'cb';
    devs?: number[];
    notes?: number[];
  };
  clipHas: {
    view: 'tav' | 'rk' | 'cb';
  };
  clipPaste: {
    view: 'tav' | 'rk' | 'cb';
    x?: number;
    y?: number;
  };
  rfName: {
    name?: string;
  };
  autoText: {
    prev?: string;
  };
  filt: {
    id: number;
  };
  fwForm: {
    id: number;
    what: string;
    act?: string;
    proto?: string;
    src?: string;
    dst?: string;
    port?: string;
    from?: string;
    to?: string;
    i?: number;
    def?: string;
    ifn?: string;
    zone?: string;
    on?: boolean;
  };
  aclForm: {
    id: number;
    what: string;
    list?: string;
    act?: string;
    proto?: string;
    src?: string;
    dst?: string;
    port?: string;
    est?: boolean;
    i?: number;
    ifn?: string;
    dir?: string;
  };
  natForm: {
    id: number;
    what: string;
    ifn?: string;
    side?: string;
    overload?: boolean;
    i?: number;
    proto?: string;
    port?: string;
    toPort?: string;
  };
  l3Form: {
    id: number;
    what: string;
    on?: boolean;
    vlan?: string;
    addr?: string;
    ifn?: string;
    net?: string;
    gw?: string;
    remove?: boolean;
  };
  ftpdForm: {
    id: number;
    on: boolean;
    anon?: boolean;
    users?: string;
    tree?: string;
  };
  httpdForm: {
    id: number;
    on: boolean;
    html?: string;
  };
  dnsdForm: {
    id: number;
    on: boolean;
    records?: string;
    ddns?: boolean;
  };
  maildForm: {
    id: number;
    on: boolean;
    domain?: string;
    users?: string;
  };
  mailcForm: {
    id: number;
    proto?: string;
    addr?: string;
    user?: string;
    pass?: string;
    smtp?: string;
    incoming?: string;
  };
  dnsLookup: {
    id: number;
    name: string;
    type?: string;
  };
  mailSend: {
    id: number;
    to?: string;
    subject?: string;
    body?: string;
  };
  mailFetch: {
    id: number;
  };
  radioScan: {
    id: number;
    kind?: string;
    ifn?: string;
  };
  radioInfo: {
    id: number;
  };
  wifiForm: {
    id: number;
    ssid?: string;
    sec?: string;
    pass?: string;
    radIp?: string;
    radSecret?: string;
    mgmtIp?: string;
    mgmtMask?: string;
    mgmtGw?: string;
    band?: string;
    channel?: string;
    power?: string;
    vlan?: string;
    nets?: string;
  };
  cellForm: {
    id: number;
    operator?: string;
    start?: string;
    count?: string;
    mask?: string;
    gw?: string;
    dns?: string;
    band?: string;
    power?: string;
    apn?: string;
    techs?: any;
  };
  staWifiForm: {
    id: number;
    ifn?: string;
    ssid?: string;
    pass?: string;
    user?: string;
    dhcp?: boolean;
    ip?: string;
    mask?: string;
    gw?: string;
    dns?: string;
  };
  staCellForm: {
    id: number;
    ifn?: string;
    operator?: string;
    apn?: string;
    mode?: string;
  };
  airplane: {
    id: number;
    on: boolean;
  };
  radioBadge: {
    id: number;
    dbm?: boolean;
    pos?: string;
  };
  raddForm: {
    id: number;
    on: boolean;
    secret?: string;
    users?: string;
  };
  coverage: {};
  diagnose: {
    id: number;
  };
  lamps: {};
  goalKinds: {};
  goals: {};
  goalText: {
    goal: any;
  };
  goalAdd: {
    goal: any;
  };
  goalSet: {
    at: number;
    goal: any;
  };
  goalRemove: {
    at: number;
  };
  goalPicks: {};
  goalsEval: {
    settle?: number;
    inPlace?: boolean;
    goals?: any[];
  };
  grade: {
    text: string;
    name?: string;
    settle?: number;
    goals: any[];
  };
  anaRows: {
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
    limit?: number;
    names?: boolean;
    gen?: number;
    rev?: number;
    after?: number;
  };
  anaFind: {
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
    text: string;
    sel?: string;
    back?: boolean;
    limit?: number;
  };
  dissect: {
    no: number;
  };
  filter: {
    text: string;
    check?: boolean;
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
  };
  stats: {
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
    names?: boolean;
  };
  flows: {
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
  };
  follow: {
    no: number;
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
  };
  pcap: {
    point?: string;
    filter?: string;
    ignored?: string[];
    marked?: string[];
    since?: number;
    now?: number;
  };
  anaPoints: {};
  anaFields: {};
  capClear: {};
  describe: {};
  records: {
    all?: boolean;
    devs?: number[];
    links?: number[];
    notes?: number[];
  };
  stepPlan: {};
  noteResize: {
    id: number;
    from: {
      x: number;
      y: number;
      w: number;
      h: number;
    };
    dx: number;
    dy: number;
    handle?: string;
    shift?: boolean;
  };
  quickPing: {
    from: number;
    to: number;
  };
  quickPingDone: {
    job: number;
  };
}

export interface Answers {
  reset: {};
  catalogue: {
    count: number;
    types: DeviceType[];
    groups: {
      key: string;
      name: string;
    }[];
  };
  addDevice: {
    id: number;
    hostname: string;
  };
  removeDevice: {};
  connect: {
    id: number;
  };
  removeLink: {};
  rename: {
    hostname: string;
  };
  power: {
    powered: boolean;
  };
  device: Device;
  devices: {
    devices: {
      id: number;
      type: string;
      hostname: string;
      kind: string;
      vendor: string;
      x: number;
      y: number;
      powered: boolean;
    }[];
  };
  links: {
    links: Link[];
  };
  advance: {
    t: number;
    stepDone?: boolean;
  };
  stepTarget: {
    t: number | null;
  };
  events: {
    events: {
      n: number;
      t: number;
      at: string;
      from: string;
      proto: string;
      info: string;
      status: string;
      note: string;
      fr: Frame;
    }[];
    last: number;
  };
  captures: {
    captures: {
      no: number;
      t: number;
      media: string;
      a: number;
      ap: string;
      dt?: number;
      link?: number;
      radio?: any;
      b: number | null;
      bp: string | null;
      fr?: Frame;
      sat?: {
        orbit: string;
        ms: number;
        rtt: number;
      };
      mgmt?: string;
      info?: string;
      sta?: any;
      ifn?: string;
      drop?: string;
    }[];
    last: number;
  };
  flights: {
    flights: {
      id: number;
      from: number;
      to: number;
      t0: number;
      t1: number;
      fr: Frame;
      link: number | null;
      radio?: boolean;
    }[];
    t: number;
  };
  spec: {
    spec: {
      [k: string]: string;
    };
    rows: SpecRow[];
    ttl: number;
  };
  hw: {
    hw: {
      [k: string]: string;
    };
    rows: SpecRow[];
    form: SpecForm;
  };
  placeForm: {
    hw: SpecForm | null;
    spec: SpecForm | null;
  };
  addPort: {
    port: string;
  };
  removePort: {};
  options: {
    loss: boolean;
    cable: boolean;
    coll: boolean;
    logRouting: boolean;
  };
  ping: {
    job: number;
  };
  traceroute: {
    job: number;
  };
  httpGet: {
    job: number;
  };
  job: {
    done: boolean;
    result: any;
  };
  cancel: {};
  dhcpRenew: {};
  send: {
    sent: boolean;
  };
  setLoss: {
    loss: number;
    forced: boolean;
  };
  media: Link;
  psecReset: {
    psec: any;
  };
  cfg: {
    value: any;
  };
  serialize: {
    record: Project;
  };
  load: {};
  fileText: {
    text: string;
  };
  read: {
    err?: string;
    kind?: string;
    body?: any;
    altered?: boolean;
    newer?: boolean;
    head?: any;
    legacy?: boolean;
  };
  check: {
    text: string;
    fine: boolean;
  };
  open: {
    confirm?: boolean;
    dialog?: {
      title: string;
      text: string;
      note: string;
      cancel: string;
      confirm: string;
    };
    opened?: boolean;
    kind?: string;
    notice?: string;
    error?: boolean;
    fileName?: string | null;
  };
  canon: {
    text: string;
  };
  sum: {
    sum: string;
  };
  verCmp: {
    cmp: number;
  };
  editorInfo: {
    colors: string[];
    shapes: {
      key: string;
      name: string;
      w: number;
      h: number;
    }[];
    cables: {
      key: string;
      name: string;
      cls: string;
    }[];
  };
  example: {
    pick: number;
  };
  hasWork: {
    work: boolean;
  };
  notes: {
    notes: Note[];
  };
  noteAdd: {
    note: Note;
  };
  noteSet: {
    note: Note;
  };
  noteRemove: {};
  noteDup: {
    note: Note;
  };
  noteRotate: {
    note: Note;
  };
  groupItems: {
    devs: number[];
    notes: number[];
  };
  groupSel: Told;
  groupMake: Told;
  groupDelete: {
    devs: number;
    notes: number;
  };
  dragSet: {
    devs: Pos[];
    notes: Pos[];
  };
  placeItems: {};
  align: {};
  duplicate: {
    id: number;
    hostname: string;
    message: string;
  };
  removeItems: {};
  tidy: {
    moved: number;
    message: string;
    bad: boolean;
    before: Pos[];
    after: Pos[];
  };
  tidyUndo: {
    message: string;
  };
  portMenu: {
    error?: string;
    title?: string;
    mediaChoice?: boolean;
    ports?: {
      port: string;
      short: string;
      note: string;
      disabled: boolean;
      peer?: string;
    }[];
  };
  cableFirst: {
    hint: string;
    media: string;
  };
  cable: Told;
  linkInfo: {
    id: number;
    title: string;
    a: LinkEnd;
    b: LinkEnd;
    media: string | null;
    cross: boolean;
    lossLine: string;
    forced: boolean;
  };
  linkCross: {
    message: string;
    bad: boolean;
  };
  tableInfo: {
    devs: {
      id: number;
      ip: string;
      lamp: LampKind;
      tip: string;
      diag: string[];
    }[];
    links: {
      id: number;
      a: string;
      b: string;
      aUp: boolean;
      bUp: boolean;
    }[];
  };
  ifaces: {
    id: number;
    rows: {
      port: string;
      short: string;
      ip: string;
      up: boolean;
      mac: string;
      cls: string;
      peer?: string;
      peerId?: number;
      peerPort?: string;
      link?: boolean;
    }[];
    dhcp: boolean;
    powered: boolean;
    fault: boolean;
    power: boolean;
    gw: string;
  };
  pdu: {
    title: string;
    t: number;
    tail: string;
    bad: boolean;
    rows: {
      k: string;
      v: string;
    }[];
  };
  term: TermOut;
  termState: {
    cli: boolean;
    off?: string[];
    term?: boolean;
    buf?: string;
    prompt?: string;
    busy?: boolean;
    hist?: string[];
    secret?: boolean;
  };
  termKey: {
    out: string;
    prompt: string;
    busy: boolean;
    secret: boolean;
    cleared: boolean;
  };
  termRestore: {
    restored: boolean;
    buf: string;
    prompt: string;
  };
  cheat: {
    key: string;
    intro: string;
    snippets: {
      title: string;
      script: string;
    }[];
    helpTitle: string;
    help: string[];
  };
  script: {
    out: string;
    prompt: string;
    busy: boolean;
    secret: boolean;
    pending: number;
  };
  realTime: {
    scripts: number;
  };
  inspect: Device & {
    form: {
      ifs: {
        [k: string]: any;
      };
      gw: string;
      dns: string;
      dhcp: boolean;
      routes: any[];
      vlans: {
        vid: string;
        name: string;
      }[];
      stp: string;
      mailc?: Mailc;
      dhcpd?: {
        on: boolean;
        start: string;
        count: string;
        gw: string;
        dns: string;
        relay: string;
      };
      httpd?: {
        on: boolean;
        html: string;
      };
      dnsd?: {
        on: boolean;
        records: string;
        ddns: boolean;
      };
      ftpd?: Ftpd;
      maild?: {
        on: boolean;
        domain: string;
        users: string;
        boxes: {
          [k: string]: any;
        };
      };
    };
    forms: string[];
    sockets: {
      port: string;
      short: string;
      cls: string;
      admin: boolean;
      up: boolean;
      link?: number;
      peer?: {
        id: number;
        name: string;
        port: string;
      };
    }[];
    specForm?: SpecForm;
  };
  devViews: {
    tabs: Tab[];
    menu: {
      key: DevItem;
      off?: boolean;
    }[];
  };
  hostForm: {
    dhcp: boolean;
    ip?: string;
    len?: number;
    warning?: string;
  };
  ifForm: {
    ip: string;
    len: number;
    up: boolean;
  };
  swPortForm: {
    mode: string;
    pvid: number;
    allowed: string;
  };
  vlanForm: {
    vlans: {
      [k: string]: any;
    };
  };
  stpForm: {
    prio: number;
  };
  psecForm: {
    on: boolean;
  };
  routeForm: {
    routes: {
      net: string;
      len: number;
      gw: string;
    }[];
  };
  dhcpdForm: {
    message: string;
    dhcpd: any;
  };
  unBegin: UnState;
  unInput: {};
  unTouch: UnState;
  unState: UnState;
  unReset: UnState;
  unUndo: {
    undo: boolean;
    redo: boolean;
    done: boolean;
    message: string;
  };
  unRedo: {
    undo: boolean;
    redo: boolean;
    done: boolean;
    message: string;
  };
  clipCopy: {
    message: string;
  };
  clipHas: {
    full: boolean;
  };
  clipPaste: {
    devs: number[];
    notes: number[];
    message: string;
  };
  rfName: {
    name: string;
    ext: string;
    mime: string;
    tipo: string;
  };
  autoText: {
    text: string;
    work: boolean;
    write: boolean;
    move: boolean;
  };
  filt: {
    acl?: AclView;
    nat?: NatView;
    ifs: string[];
    fw?: FwView;
    l3?: L3View;
  };
  fwForm: FwView;
  aclForm: AclView;
  natForm: NatView;
  l3Form: L3View;
  ftpdForm: {
    message: string;
    ftpd: Ftpd;
  };
  httpdForm: {
    message: string;
    httpd: {
      on: boolean;
      html: string;
    };
  };
  dnsdForm: {
    message: string;
    dnsd: {
      on: boolean;
      records: {
        name: string;
        type: string;
        value: string;
      }[];
      [k: string]: any;
    };
  };
  maildForm: {
    message: string;
    maild: {
      on: boolean;
      domain: string;
      users: {
        user: string;
        pass: string;
      }[];
      [k: string]: any;
    };
  };
  mailcForm: {
    mailc: Mailc;
  };
  dnsLookup: {
    job: number;
  };
  mailSend: {
    job: number;
  };
  mailFetch: {
    job: number;
  };
  radioScan: {
    ifn: string;
    networks: any[];
    empty?: string;
  };
  radioInfo: {
    id: number;
    name: string;
    airplane: boolean;
    rb: {
      pos: string | null;
      dbm: boolean;
    };
    kind?: string;
    range?: number;
    stations?: any[];
    max?: number;
    wifi?: {
      [k: string]: any;
    };
    cell?: {
      [k: string]: any;
    };
    radios?: {
      ifn: string;
      kind: string;
      on: boolean;
      [k: string]: any;
    }[];
    radd?: {
      on: boolean;
      secret: string;
      users: string;
      count: number;
      log: {
        t: number;
        ap: string;
        sta: string;
        user: string;
        ok: boolean;
        why: string;
      }[];
    };
  };
  wifiForm: {
    message: string;
  };
  cellForm: {
    message: string;
  };
  staWifiForm: {
    message: string;
  };
  staCellForm: {
    message: string;
  };
  airplane: {
    airplane: boolean;
  };
  radioBadge: {
    dbm: boolean;
  };
  raddForm: {
    message: string;
  };
  coverage: {
    tx: any[];
    sta: {
      id: number;
      ifn: string;
      kind: string;
      on: boolean;
      dbm: boolean;
      assoc: any;
    }[];
  };
  diagnose: Lamp;
  lamps: {
    lamps: {
      id: number;
      lamp: LampKind;
      tip: string;
      diag: string[];
    }[];
  };
  goalKinds: {
    kinds: {
      key: string;
      label: string;
      params: {
        key: string;
        label: string;
        arg: GoalArg;
        optional: boolean;
      }[];
    }[];
  };
  goals: {
    goals: {
      at: number;
      text: string;
      goal: Goal;
    }[];
  };
  goalText: {
    text: string;
  };
  goalAdd: {
    at: number;
  };
  goalSet: {};
  goalRemove: {};
  goalPicks: {
    devs: {
      name: string;
      kind: string;
      ifs: string[];
      ports: string[];
    }[];
    nets: string[];
    addrs: string[];
  };
  goalsEval: Judged;
  grade: {
    file: string;
    error?: string;
    results?: GoalResult[];
    met?: number;
    total?: number;
    progress?: string;
  };
  anaRows: {
    rows: AnaRow[];
    changed: AnaRow[];
    full: boolean;
    gen: number;
    rev: number;
    base: number;
    first: number;
    total: number;
    shown: number;
    point: string;
    last: number;
    t0: number;
    t: number;
    banner: string[];
  };
  anaFind: {
    found: boolean;
    message?: string;
    key?: string;
    no?: number;
    n?: number;
  };
  dissect: {
    no: number;
    bytes: string;
    len: number;
    tree: TreeRow[];
    cols: Cols;
    sim: boolean;
    conv: string;
  };
  filter: {
    valid: boolean;
    empty?: boolean;
    frames?: number[];
    nos?: number[];
    total?: number;
    error?: string;
  };
  stats: {
    frames: number;
    bytes: number;
    dur: number;
    dropped: number;
    tiles: {
      label: string;
      value: string;
    }[];
    timeline: {
      sub: string;
      none?: string;
      step?: number;
      from?: number;
      ystep?: number;
      top?: number;
      caption?: string;
      buckets: {
        n: number;
        bytes: number;
        vol: string;
        a: string;
        b: string;
        tip: string;
        label?: string;
      }[];
    };
    hierarchy: ProtoShare;
    conversations: {
      a: string;
      b: string;
      ab: number;
      ba: number;
      bytes: number;
      vol: string;
      dur: string;
      filter: string;
    }[];
    endpoints: {
      ip: string;
      sent: number;
      received: number;
      bytes: number;
      vol: string;
      filter: string;
    }[];
  };
  flows: {
    cols: string[];
    arrows: {
      n: number;
      from: number;
      to: number;
      label: string;
      time: string;
      drop: boolean;
    }[];
    note: string;
  };
  follow: {
    found: boolean;
    message: string;
    parts: {
      n: number;
      client: boolean;
      head: string;
      text: string;
    }[];
    count?: number;
    filter?: string;
    none?: string;
  };
  pcap: {
    data: string;
    count: number;
    skip: number;
    name: string;
    message: string;
  };
  anaPoints: {
    groups: {
      label: string;
      points: {
        point: string;
        label: string;
      }[];
    }[];
  };
  anaFields: {
    fields: string[];
  };
  capClear: {
    t: number;
  };
  describe: {
    ops: {
      name: string;
      fx: 'none' | 'edit' | 'sim' | 'replace' | 'history';
      args: any;
      answer: any;
    }[];
    shapes: {
      [k: string]: any;
    };
  };
  records: {
    devs: any[];
    links: any[];
    notes: Note[];
    gone: {
      devs: number[];
      links: number[];
      notes: number[];
    };
    order: {
      devs: number[];
      links: number[];
      notes: number[];
    };
  };
  stepPlan: {
    t: number | null;
    span: number | null;
  };
  noteResize: {
    note: Note;
  };
  quickPing: {
    job: number;
    ip: string;
    a: string;
    b: string;
  };
  quickPingDone: {
    done: boolean;
    answered?: boolean;
    text?: string;
  };
}

export type OpName = keyof Requests;

// What each operation does to the project.
export const opFx: { [K in OpName]: 'none' | 'edit' | 'sim' | 'replace' | 'history' } = {
  reset: 'replace',
  catalogue: 'none',
  addDevice: 'edit',
  removeDevice: 'edit',
  connect: 'edit',
  removeLink: 'edit',
  rename: 'edit',
  power: 'edit',
  device: 'none',
  devices: 'none',
  links: 'none',
  advance: 'sim',
  stepTarget: 'none',
  events: 'none',
  captures: 'none',
  flights: 'none',
  spec: 'edit',
  hw: 'edit',
  placeForm: 'none',
  addPort: 'edit',
  removePort: 'edit',
  options: 'edit',
  ping: 'sim',
  traceroute: 'sim',
  httpGet: 'sim',
  job: 'none',
  cancel: 'sim',
  dhcpRenew: 'sim',
  send: 'sim',
  setLoss: 'edit',
  media: 'edit',
  psecReset: 'edit',
  cfg: 'edit',
  serialize: 'none',
  load: 'replace',
  fileText: 'none',
  read: 'none',
  check: 'none',
  open: 'replace',
  canon: 'none',
  sum: 'none',
  verCmp: 'none',
  editorInfo: 'none',
  example: 'replace',
  hasWork: 'none',
  notes: 'none',
  noteAdd: 'edit',
  noteSet: 'edit',
  noteRemove: 'edit',
  noteDup: 'edit',
  noteRotate: 'edit',
  groupItems: 'none',
  groupSel: 'edit',
  groupMake: 'edit',
  groupDelete: 'edit',
  dragSet: 'none',
  placeItems: 'edit',
  align: 'edit',
  duplicate: 'edit',
  removeItems: 'edit',
  tidy: 'edit',
  tidyUndo: 'edit',
  portMenu: 'none',
  cableFirst: 'none',
  cable: 'edit',
  linkInfo: 'none',
  linkCross: 'edit',
  tableInfo: 'none',
  ifaces: 'none',
  pdu: 'none',
  term: 'edit',
  termState: 'none',
  termKey: 'none',
  termRestore: 'none',
  cheat: 'none',
  script: 'edit',
  realTime: 'sim',
  inspect: 'none',
  devViews: 'none',
  hostForm: 'edit',
  ifForm: 'edit',
  swPortForm: 'edit',
  vlanForm: 'edit',
  stpForm: 'edit',
  psecForm: 'edit',
  routeForm: 'edit',
  dhcpdForm: 'edit',
  unBegin: 'none',
  unInput: 'none',
  unTouch: 'none',
  unState: 'none',
  unReset: 'none',
  unUndo: 'history',
  unRedo: 'history',
  clipCopy: 'none',
  clipHas: 'none',
  clipPaste: 'edit',
  rfName: 'none',
  autoText: 'none',
  filt: 'none',
  fwForm: 'edit',
  aclForm: 'edit',
  natForm: 'edit',
  l3Form: 'edit',
  ftpdForm: 'edit',
  httpdForm: 'edit',
  dnsdForm: 'edit',
  maildForm: 'edit',
  mailcForm: 'edit',
  dnsLookup: 'sim',
  mailSend: 'sim',
  mailFetch: 'sim',
  radioScan: 'none',
  radioInfo: 'none',
  wifiForm: 'edit',
  cellForm: 'edit',
  staWifiForm: 'edit',
  staCellForm: 'edit',
  airplane: 'edit',
  radioBadge: 'edit',
  raddForm: 'edit',
  coverage: 'none',
  diagnose: 'none',
  lamps: 'none',
  goalKinds: 'none',
  goals: 'none',
  goalText: 'none',
  goalAdd: 'edit',
  goalSet: 'edit',
  goalRemove: 'edit',
  goalPicks: 'none',
  goalsEval: 'none',
  grade: 'replace',
  anaRows: 'none',
  anaFind: 'none',
  dissect: 'none',
  filter: 'none',
  stats: 'none',
  flows: 'none',
  follow: 'none',
  pcap: 'none',
  anaPoints: 'none',
  anaFields: 'none',
  capClear: 'none',
  describe: 'none',
  records: 'none',
  stepPlan: 'none',
  noteResize: 'edit',
  quickPing: 'sim',
  quickPingDone: 'none',
};
